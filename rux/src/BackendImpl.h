#pragma once

// The members of rux::Backend. Only the device layer's sources include this. Each half is
// instantiated once, in the source of the front-end class that holds it, next to the
// half's header (Buffer.cpp: `template class Backend<VulkanBuffer>;`); the declarations
// below keep every other source from instantiating a half it sees only as incomplete.

#include <utility>

#include "rux/src/Backend.h"

namespace rux {

template <class T>
Backend<T>::Backend() : mHalf(new T())
{
}

template <class T>
Backend<T>::~Backend()
{
    delete mHalf;
}

template <class T>
Backend<T>::Backend(Backend&& other) noexcept : mHalf(new T(std::move(*other.mHalf)))
{
}

template <class T>
Backend<T>& Backend<T>::operator=(Backend&& other) noexcept
{
    if (this != &other)
        *mHalf = std::move(*other.mHalf);
    return *this;
}

class VulkanBuffer;
class VulkanTexture;
class VulkanSampler;
class VulkanQuery;
class VulkanVertexLayout;
class VulkanRenderBuffer;
class VulkanOutput;
class VulkanBlendState;
class VulkanRasterState;
class VulkanDepthStencilState;
class VulkanDraw;

extern template class Backend<VulkanBuffer>;
extern template class Backend<VulkanTexture>;
extern template class Backend<VulkanSampler>;
extern template class Backend<VulkanQuery>;
extern template class Backend<VulkanVertexLayout>;
extern template class Backend<VulkanRenderBuffer>;
extern template class Backend<VulkanOutput>;
extern template class Backend<VulkanBlendState>;
extern template class Backend<VulkanRasterState>;
extern template class Backend<VulkanDepthStencilState>;
extern template class Backend<VulkanDraw>;

} // namespace rux
