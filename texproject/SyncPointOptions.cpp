/*
 * Stores the surface map settings as named fields of one block and reads them back. A field is
 * found by its name, so the names and value types in write and read have to stay paired; after a
 * rename, older files would leave that setting at the value it had before the read.
 */
#include "texproject/SyncPointOptions.h"

#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

namespace qorv {

void SyncPointOptions::write(Serializer& serializer) const
{
    WriteBlock block("SyncOpt", serializer);
    block.write("curvCont", curvatureContrast);
    block.write("curvScal", curvatureScale);
    block.write("hghtCont", heightContrast);
    block.write("hghtScl", heightScale);
    block.write("amocCont", occlusionContrast);
    block.write("amocScl", occlusionScale);
    block.write("amocQl", occlusionQuality);
    block.commit();
}

void SyncPointOptions::read(Serializer& serializer)
{
    ReadBlock block("SyncOpt", serializer);
    block.read("curvCont", &curvatureContrast);
    block.read("curvScal", &curvatureScale);
    block.read("hghtCont", &heightContrast);
    block.read("hghtScl", &heightScale);
    block.read("amocCont", &occlusionContrast);
    block.read("amocScl", &occlusionScale);
    block.read("amocQl", &occlusionQuality);
}

}  // namespace qorv
