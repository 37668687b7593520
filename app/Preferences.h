#pragma once

// The user's preferences: one process-wide record, Preferences::Global, stored as
// "prefs.txt" in the per-user folder, one "key value" line per setting, CR LF line ends.
//
// Boot reads the file once (fromFile(getPreferredPath())); subsystems read the values
// directly and write the file (toFile) after changing values they own. The two settings
// that make the program reach the network at start are updateCheck (the update check)
// and libraryAutoUpdate (re-downloading outdated library assets); set them to 0 for runs
// that must stay on the machine.
//
// Main thread only; the record has no lock.

#include "app/Stringable.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace qorv {

class StringParse;

class Preferences : public Stringable {
public:
    // The colour picker's swatches: a grid of 4 columns by 5 rows, slot = column + 4 * row.
    struct SwatchColor {
        static constexpr uint32_t kCount = 20;
        float colors[kCount][4];  // red, green, blue, alpha
    };

    enum TabletMode : int32_t { WindowsPointer = 0, WinTab = 1, TabletModeCount };
    enum StartScenePreference : int32_t { StartEmpty = 0, StartLastOpened = 1, StartTemplate = 2, StartScenePreferenceCount };
    enum NewScenePreference : int32_t { NewEmpty = 0, NewTemplate = 1, NewScenePreferenceCount };
    enum AutoSaveUnit : int32_t { MBs = 0, GBs = 1, AutoSaveUnitCount };

    static Preferences Global;

    Preferences();

    // Every value back to its default (outputDirectory: the user's desktop folder;
    // viewerSigningKeys: "<per-user folder>/viewer-keys.json", empty without that folder).
    void reset();
    // The 84 lines of the file. Always true.
    bool toString(std::string& out) const override;
    // Resets, then reads the keys present, in any order. Unknown words are skipped; a
    // value that does not read as its type ends the parse there (that key and the ones
    // after it keep their defaults). Always true.
    bool fromString(const std::string& text) override;

    // Reads the user's file at path (fromFile's parse) and remembers what it found, for
    // save: a value that does not read is logged with its line number, a file that is
    // not a regular file, is larger than any real preferences file or cannot be read is
    // logged and not read. False when nothing was read (the values are then reset).
    bool load(const std::string& path);
    // Writes the file at path unless the user's file there must be kept: one that
    // could not be read is never replaced (false, logged); one that did not parse to
    // its end is first kept beside it as "<path>.bak". False (logged) when not written.
    bool save(const std::string& path);
    // The line of the last parsed text whose value did not read; 0 when it read to its
    // end.
    uint32_t getStoppedAtLine() const { return mStoppedAtLine; }

    // The per-user folder followed by "/prefs.txt"; empty when there is no such folder.
    static std::string getPreferredPath();
    // The per-user folder followed by "/default.lqscene".
    static std::string getTemplateScenePath();

    // Bytes that ray-tracing data may use: percent of the device's dedicated video
    // memory, or of its shared system memory when it has none.
    uint64_t getRayTraceMemoryBudgetBytes() const;
    static uint64_t getRayTraceMemoryBudgetBytes(uint32_t percent);
    // The device's memory sizes, given by the graphics device layer once it has started.
    static void setDeviceMemory(uint64_t dedicatedVideoMemory, uint64_t sharedSystemMemory);

    // Names of the enumerations: empty past the last value; the from-name functions
    // return the count for a null or unknown name (exact comparison).
    static const char* getTabletModeName(int32_t mode);
    static int32_t getTabletModeFromName(const char* name);
    static const char* getStartScenePreferenceName(int32_t preference);
    static int32_t getStartScenePreferenceFromName(const char* name);
    static const char* getNewScenePreferenceName(int32_t preference);
    static int32_t getNewScenePreferenceFromName(const char* name);
    static const char* getAutoSaveUnitName(int32_t unit);
    static int32_t getAutoSaveUnitFromName(const char* name);

    // ---- The values (declaration order is part of the contract) ----
    bool unsavedChangesPrompts;
    bool browseForMissingFiles;
    bool browseForMissingMeshes;
    bool autoTextureReload;
    bool updateCheck;
    bool updateCheckAllowBeta;
    bool displayTooltips;
    bool tabletCompatibilityMode;
    bool defaultWatermark;
    int32_t defaultTangentMethod;
    int32_t defaultTangentHandedness;
    int32_t defaultSceneUnit;
    int32_t rayTraceBackend2;
    int32_t rayTraceMemoryBudget;  // percent
    bool importModelsAsReferences;
    bool autoModelReload;
    bool autoOpenRenders;
    std::string outputDirectory;
    std::string lastLoadedScene;
    int32_t sceneStartPref;  // StartScenePreference
    int32_t newScenePref;    // NewScenePreference
    int32_t windowX;
    int32_t windowY;
    int32_t windowWidth;
    int32_t windowHeight;
    bool rememberDimensions;
    bool windowMaximized;
    int32_t windowRestoreX;
    int32_t windowRestoreY;
    int32_t windowRestoreWidth;
    int32_t windowRestoreHeight;
    std::string activeWorkspace;
    std::string workspaceOrder;
    bool workspaceBar;
    bool statusBar;
    bool undoVerificationCheck;
    int32_t tabletBackend;  // TabletMode
    bool useAssetLibraryStagingServer;
    std::string libraryLocalPath;
    std::string libraryUserPath;
    bool libraryAutoUpdate;
    bool autoSaves;
    float autoSaveDuration;  // minutes
    int32_t autoSaveMaxCount;
    float autoSaveFolderSize;  // in autoSaveUnits
    int32_t autoSaveUnits;     // AutoSaveUnit
    std::string autoSaveLocation;
    bool autoSaveRelativeToMaster;
    int32_t duplicateMaterialImport;  // 0 retain, 1 replace, 2 unique name
    bool paint_hideStencilWhenPainting;
    float paint_stencilOpacity;
    bool paint_profileByLayer;
    bool paint_profileByChannel;
    float vectorGridOpacity;
    float vectorGridOpacitySecondary;
    bool vectorSnapGrid;
    bool vectorSnapPoints;
    bool vectorSnapSplines;
    bool vectorSnapSymPlane;
    bool vectorSnapEnabled;
    int32_t bakeDefaultSchedule;  // 0 offline, 1 interactive
    SwatchColor pickerSwatchColors;
    uint32_t pickerSwatchCoordX;  // column 0-3 of the slot the next added colour fills
    uint32_t pickerSwatchCoordY;  // row 0-4
    float imageviewer_diffTolerance;
    int32_t imageviewer_diffMode;
    bool importAbcWithMaterials;
    bool importFbxWithMaterials;
    bool importObjWithMaterials;
    bool importPlyWithMaterials;
    bool importStlWithMaterials;
    bool importUsdWithMaterials;
    bool import8mlWithMaterials;
    int32_t perWindowFrameCount;
    bool renderWindowAdded;
    // The update service's host ("127.0.0.1:8443" names a port); empty: no update check
    // reaches the network.
    std::string updateServiceHost;
    // PEM file of the authorities https trusts; empty: the system's store.
    std::string networkCABundle;
    // The address feedback e-mails go to; empty by default.
    std::string supportAddress;
    // The web pages Help opens (http or https); empty: the entry says no page is set.
    std::string helpTutorialsAddress;
    std::string helpDocsAddress;
    std::string helpPythonApiAddress;
    // The content library service's host, and the one useAssetLibraryStagingServer
    // picks ("127.0.0.1:8443" names a port); empty: the library makes no request.
    std::string libraryHost;
    std::string libraryStagingHost;
    // The web viewer archive's signing key file; empty or unusable: archives are
    // written unsigned, with a warning.
    std::string viewerSigningKeys;

private:
    // What load found at mLoadedPath, for save.
    enum class Found { Nothing, Whole, Partly, Untouchable };
    std::string mLoadedPath;
    Found mFound = Found::Nothing;
    uint32_t mStoppedAtLine = 0;
};

// Writes red, green and blue of every slot, each followed by ";" (alpha is not written).
std::ostream& operator<<(std::ostream& out, const Preferences::SwatchColor& swatches);
// Reads one word of ";"-separated numbers into red, green and blue of the slots in
// order, leaving alpha and the slots without numbers as they were. Numbers past the
// last slot are ignored with an info message.
StringParse& operator>>(StringParse& in, Preferences::SwatchColor& swatches);

}  // namespace qorv
