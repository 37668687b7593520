#pragma once
// A 256 x 256 point canvas of the editor's scene for the spline tools' canvas cases, with
// snapping off (cases that snap turn it on), and a tool over a test delegate's spline.

#include "app/Preferences.h"
#include "spline/SplineBase.h"
#include "spline/tools/SplineDelegateTestSupport.h"
#include "spline/tools/VPToolSpline.h"
#include "viewport/ViewportCanvas.h"
#include "viewport/ViewportCanvasParams.h"
#include "viewport/ViewportTestSupport.h"

namespace qorv::test {

// A spline tool editing its own delegate's spline.
template <class Tool>
class CanvasTool : public Tool {
public:
    SplineDelegate* getDelegate(Viewport*) const override { return &delegate; }
    mutable TestSplineDelegate delegate;
};

class SplineCanvasFixture : public ViewportFixture {
protected:
    void SetUp() override
    {
        ViewportFixture::SetUp();
        canvas = new ViewportCanvas();
        canvas->setBounds(GUIRect(0.0f, 0.0f, 256.0f, 256.0f));
        // The cases place points exactly where they press; snapping has its own case.
        prefs = Preferences::Global;
        Preferences::Global.vectorSnapEnabled = false;
    }
    void TearDown() override
    {
        Preferences::Global = prefs;
        canvas = nullptr;
        ViewportFixture::TearDown();
    }
    CanvasInputParams at(float u, float v, int32_t button = 1) const
    {
        CanvasInputParams p;
        p.viewport = canvas.get();
        p.canvasU = u;
        p.canvasV = v;
        p.button = button;
        return p;
    }
    // A shape of a plain spline (UV positions) along v = 0.2 from u = 0.2 to 0.8.
    static int32_t addLine(SplineBase& spline, float v = 0.2f)
    {
        SplineShape& s = spline.addShape();
        for (float u : {0.2f, 0.8f}) {
            SplinePoint p;
            p.position = vec4(u, v, 0.0f, 1.0f);
            s.points.push_back(p);
        }
        return spline.findShapeFromUID(s.uid);
    }
    // The tool's settings outlive it (one record a tool type); the other cases expect
    // them as they were.
    struct KeptSettings {
        VPToolSpline& tool;
        SplineToolAction mode = tool.mode(), action = tool.action();
        ~KeptSettings()
        {
            tool.setMode(mode);
            tool.setAction(action);
        }
    };
    SmartReference<ViewportCanvas> canvas;
    Preferences prefs;
};

}  // namespace qorv::test
