#include "paint/VPToolPaintSelect.h"

namespace qorv {

namespace {

template <class Tool>
VPTool* makePaintTool()
{
    return new Tool();
}

}  // namespace

void registerPaintTools()
{
    VPTool::registerType(VPToolPaintSelectMarquee::kType, &makePaintTool<VPToolPaintSelectMarquee>);
    VPTool::registerType(VPToolPaintSelectEllipse::kType, &makePaintTool<VPToolPaintSelectEllipse>);
    VPTool::registerType(VPToolPaintSelectPoly::kType, &makePaintTool<VPToolPaintSelectPoly>);
    VPTool::registerType(VPToolPaintSelectLasso::kType, &makePaintTool<VPToolPaintSelectLasso>);
    VPTool::registerType(VPToolPaintSelectFace::kType, &makePaintTool<VPToolPaintSelectFace>);
    VPTool::registerType(VPToolPaintSelectUVIsland::kType, &makePaintTool<VPToolPaintSelectUVIsland>);
    VPTool::registerType(VPToolPaintSelectChunk::kType, &makePaintTool<VPToolPaintSelectChunk>);
    VPTool::registerType(VPToolPaintWand::kType, &makePaintTool<VPToolPaintWand>);
    VPTool::registerType(VPToolDecal::kType, &makePaintTool<VPToolDecal>);
}

}  // namespace qorv
