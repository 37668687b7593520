#pragma once

// The editable form of a placement: translation, rotation in degrees about X, Y and
// Z, scale and pivot, with the matrix T(translation)·Ry·Rx·Rz·S·T(−pivot) cached
// beside them and rebuilt lazily the first time it is asked for after a component
// changed. Scene objects hold one as their local transform.

#include "core/Matrix.h"
#include "core/Vector.h"

namespace qorv {

class JSONObject;
class ReadBlock;
class WriteBlock;

class SceneTransform {
public:
    struct Components {
        vec3 translation{0, 0, 0};
        vec3 rotation{0, 0, 0};
        vec3 scale{1, 1, 1};
        vec3 pivot{0, 0, 0};

        // "translation", "rotation", "scale", "pivot" into `object`, or into a new
        // object when it is not valid; returns the object written.
        JSONObject toJSON(JSONObject object) const;
        // Reads the four vectors that are present.
        void fromJSON(const JSONObject& object);
    };

    SceneTransform() = default;
    // Derives the components from the matrix (angles nearest the current ones, the
    // pivot kept); the stored matrix is the one the components describe.
    SceneTransform& operator=(const matrix& m);

    // The matrix of the current components; rebuilt when a component changed since
    // the last call (compared byte by byte, no tolerance).
    operator const matrix&() const;
    const matrix& getMatrix() const { return *this; }

    // The matrix as last built, without rebuilding it for changed components.
    const matrix& getCachedMatrix() const { return mMatrix; }
    // Rebuilds the cached matrix from the components.
    void generateMatrix() const;
    // Derives the components from m and records them as the ones the cache was made
    // from; the cached matrix itself stays as it was.
    void generateComponents(const matrix& m);

    // Compares the components byte by byte.
    bool operator==(const SceneTransform& other) const;

    // Adds "xform" (64 bytes) and "xformT", "xformR", "xformS", "xformP" (12 each).
    void write(WriteBlock& block) const;
    // Reads the five fields (see the source for how a partial set is taken) and
    // repairs NaN translation and rotation (0) and scale (1).
    void read(const ReadBlock& block);

    // The components under the child "components".
    JSONObject toJSON(JSONObject object) const;
    void fromJSON(const JSONObject& object);

    Components components;

private:
    mutable matrix mMatrix;
    mutable Components mMatrixComponents;
};

}  // namespace qorv
