#pragma once

// Writes material definitions in the material text form from foreign descriptions: Valve
// material files ("vmt", "vmat") and FBX surface materials. The material set builds the
// material from the text; the text is the contract, so it is produced here line by line
// and tested as text.
//
// Texture paths from FBX files were written on another machine: the texture's absolute
// "FileName" is used when that file exists here, else the FBX file's folder plus its
// "RelativeFilename" (backslashes made slashes) when that exists, else the folder plus the
// base name of the file name.
//
// All functions are static; main thread only (file checks).

#include <string>

namespace qorv {

struct FBXObject;

class ForeignMaterialText {
public:
    // The Valve file's definition; false when the file cannot be read. Texture paths are
    // put in the file's folder. A file whose extension is ".vmat" or ".VMAT" is read as VMAT.
    static bool fromValveFile(const char* path, std::string& text);
    // The same from the file's contents; folder ends with a slash (or is empty).
    static std::string fromValve(const std::string& content, const std::string& folder, bool vmat);

    // The definition of an FBX surface material; fbxFolder is the FBX file's folder (with
    // its trailing slash, or empty).
    static std::string fromFBX(const FBXObject& material, const std::string& fbxFolder);
    // Where an FBX texture object's file is on this machine (see above); empty when the
    // texture names no file. When no file of that name is beside the model and the file
    // embeds the image (a "Video" clip with "Content"), the embedded copy's path.
    static std::string texturePath(const FBXObject& texture, const std::string& fbxFolder);
    // The embedded image of a texture, kept in the per-user folder under "Embedded
    // Textures/<content hash>/<file name>" (written once, whole); empty when the texture
    // embeds nothing or the copy cannot be written (logged).
    static std::string embeddedTexturePath(const FBXObject& texture, const std::string& fileName);

    // A surface material given as values (what the exchange formats read through the
    // scene library give). A colour counts only when its flag is set; an empty path
    // gives no texture line.
    struct PlainSurface {
        bool hasDiffuse = false, hasSpecular = false, hasEmissive = false, hasOpacity = false;
        float diffuse[3] = {1, 1, 1}, specular[3] = {0, 0, 0}, emissive[3] = {0, 0, 0};
        float opacity = 1.0f;
        std::string diffuseMap, specularMap, normalMap, emissiveMap, opacityMap;
    };
    // The definition with the rows an FBX material of those values gets: diffuse and
    // albedo, specular, gloss, normal map, emission when it glows or has a map, dithered
    // transparency when it is not opaque or has an alpha map. Maps repeat.
    static std::string fromPlain(const PlainSurface& material);
};

}  // namespace qorv
