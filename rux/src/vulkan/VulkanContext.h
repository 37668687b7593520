#pragma once

// Starting and stopping the Vulkan backend, and what it tells the context.

namespace rux {

struct Context;
struct DeviceDesc;
struct MemoryReport;

// Starts the command path and the binding tables on the descriptor's device and fills
// the context from real device queries. False after reporting when something failed.
bool vulkanInit(const DeviceDesc& desc, Context& context);
// Waits for the GPU and releases everything the backend created (not the device).
void vulkanShutdown();
void vulkanMemoryReport(MemoryReport& report);

} // namespace rux
