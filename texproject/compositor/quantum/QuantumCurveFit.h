#pragma once
// One move of the curve fitting's search for the six sample values of a piecewise key
// set: each boundary between two neighbouring intervals of input levels moves into the
// interval whose largest binned error is larger, shrinking it, by one level (two when
// the errors differ by more than a factor of two and there is room), never crossing
// or touching a neighbour and never leaving 0..255.

#include "texproject/compositor/quantum/QuantumCompositor.h"

#include <functional>

namespace qorv {

// Moves the key set's sample values by the error data measured with them. True when
// a new set was chosen: the key set takes it (setSampleValues) and records the old
// set with the error's badness in triedSampleValues. False when no value moved or the
// new set was tried already: the key set is converged and keeps its values.
bool adjustSampleValues(QuantumCompositor::KeySet& keySet, QCErrorData errorData);

// The search for a piecewise key set's sample values: measure (the error of the key
// set at its current sample values), move them (adjustSampleValues), and again, until
// the largest bin error is below one step, no new set comes out, ten tried sets gain
// less than a tenth over the first measure (the values stay where they are), or 250
// steps or tried sets pass; then the best tried set (smallest badness, the lower
// packed key on ties) is taken with setSampleValues. The key set ends converged with
// bestBadness the figure of the values it keeps (10000 when no tried set qualified).
// The step limit is a parameter only so that tests can reach it.
void searchSampleValues(QuantumCompositor::KeySet& keySet, const std::function<QCErrorData()>& measure,
                        uint32_t stepLimit = 250);

} // namespace qorv
