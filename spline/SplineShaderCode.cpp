// The hierarchy of a spline as one shader expression over per-shape coverage values.

#include "spline/SplineBase.h"

#include <unordered_set>

namespace qorv {

namespace {

// Builds the expression by recursion from index -1, which stands for the root above the top
// shapes. A kid's mode tells how its value combines with what was written before it.
struct SplineShaderCodeWriter {
    const SplineBase& spline;
    // Shapes on the current path; a damaged hierarchy ends in "0.0" instead of looping.
    std::unordered_set<int32_t> active;

    std::string self(int32_t i) const
    {
        const std::vector<int32_t> instances = spline.findInstancesOfShape(i);
        // A shape with symmetry copies counts as their clamped sum: instances 2 and 5 give
        // saturate(val[2] + val[5]).
        if (instances.size() < 2)
            return "val[" + std::to_string(i) + "]";
        std::string out = "saturate(";
        for (size_t k = 0; k < instances.size(); ++k)
            out += (k ? " + val[" : "val[") + std::to_string(instances[k]) + "]";
        return out + ")";
    }

    bool hasChildren(int32_t i) const { return i >= 0 && !spline.shapes[size_t(i)].kidsByID.empty(); }
    SplineBooleanMode modeOf(int32_t i) const { return spline.shapes[size_t(i)].mode; }

    std::string expr(int32_t i)
    {
        // A hidden shape yields the value that leaves its operator without effect: 1.0 for the
        // multiplication, 0.0 for adding or subtracting.
        if (i >= 0 && !spline.shapeIsVisible(i, true))
            return modeOf(i) == SplineBooleanMode::Intersect ? "1.0" : "0.0";
        if (i >= 0 && !active.insert(i).second)
            return "0.0";
        const bool hasPoints = i >= 0 && !spline.shapes[size_t(i)].points.empty();
        const bool group = hasChildren(i) && hasPoints;
        std::string out;
        // A group's own shape is written later as the entry -1, so writing it here too would count
        // it twice.
        if (hasPoints && !group)
            out = self(i);
        std::vector<int32_t> kids;
        for (int32_t k : spline.getShapeChildrenByIndex(i, false))
            if (k >= 0) // ids naming no shape are skipped
                kids.push_back(k);
        if (group)
            kids.insert(kids.begin(), -1); // stands for the group's own shape
        std::vector<bool> wrapped(kids.size(), false);
        SplineBooleanMode prev = SplineBooleanMode::Normal;
        for (size_t k = 1; k < kids.size(); ++k) {
            if (kids[k] == -1)
                continue;
            // Each change of mode clamps all that was written so far before the new operator
            // applies. Plain shapes 0, 1 and 2 with modes Normal, Subtract and Normal give
            // saturate( saturate( val[0] ) - val[1] ) + val[2].
            if (modeOf(kids[k]) != prev) {
                wrapped[k] = true;
                prev = modeOf(kids[k]);
            }
        }
        // The openings all stand at the front, one for each closing bracket written in the loop
        // below.
        for (bool w : wrapped)
            if (w)
                out += "saturate( ";
        for (size_t k = 0; k < kids.size(); ++k) {
            const int32_t kid = kids[k];
            const SplineBooleanMode mode = kid >= 0 ? modeOf(kid) : SplineBooleanMode::Normal;
            // A first kid that subtracts or intersects has nothing to act on, so 0.0 takes its
            // place and its subtree is not written. In a group the own shape comes first.
            if (kid >= 0 && mode != SplineBooleanMode::Normal && k == 0) {
                out += "0.0";
                continue;
            }
            const char* op = mode == SplineBooleanMode::Subtract ? " - " : mode == SplineBooleanMode::Intersect ? " * " : " + ";
            if (wrapped[k])
                out += " )";
            if (k != 0 || mode != SplineBooleanMode::Normal)
                out += op;
            if (hasChildren(kid))
                out += " saturate( ";
            out += kid == -1 ? self(i) : expr(kid);
            if (hasChildren(kid))
                out += " )";
        }
        // Only the current path is held, so the shape must leave the set on the way out.
        if (i >= 0)
            active.erase(i);
        return out.empty() ? "0.0" : out;
    }
};

} // namespace

std::string SplineBase::getHierarchyAsShaderCode() const
{
    if (shapes.empty())
        return "0.0;";
    SplineShaderCodeWriter writer{*this, {}};
    return writer.expr(-1);
}

} // namespace qorv
