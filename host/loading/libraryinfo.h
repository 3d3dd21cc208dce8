#pragma once
// The component library description ("_LibInfo.xml") and the ignore list
// ("_IgnoreInfo.inf"), both in the suite's "scada" folder. The description
// groups the components of the palette and gives each its ProgID, its two
// flags and a help text; the ignore list names the components the project
// loader must not create. LibraryCatalogue reads both, checks that every
// listed component is registered, hands the groups and components to the
// palette and keeps the ignore list in the model for the loader.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/guid.h"

class CCommon;
class CXmlDocument;

// One record of either file.
struct LibraryRecord {
    bool inOperate = false;
    bool InDesign = false;
    int number = 0;  // the palette group's number; the ignore record's first field
    int icon = 0;    // the group's icon resource (groups only)
    std::string name;
    std::string progId;  // "ROOT" for a group
    std::string help;
    int reserved = 0;
};

inline constexpr const char* kGroupProgId = "ROOT";
inline constexpr const char* kLibraryFileName = "_LibInfo.xml";
inline constexpr const char* kIgnoreFileName = "_IgnoreInfo.inf";
// At most this many records of the ignore list are looked at, and this many
// fields of one record.
inline constexpr int kMaxIgnoreRecords = 1000;
inline constexpr int kMaxIgnoreFields = 100;
// The ignore list is a short text and the description a few hundred
// entries: a file above its bound is not read.
inline constexpr std::size_t kMaxIgnoreFileBytes = 16u << 20;  // as every description file (framework/libinfofile.h)
inline constexpr std::size_t kMaxLibraryFileBytes = 16u << 20;

// The records of an ignore-list text: each lies between "<begin>" and the
// next "<end>", its fields between "<" and ">"; a record counts when its
// second field is not empty.
std::vector<LibraryRecord> ParseIgnoreList(std::string_view text);
// Groups and components of a loaded description, in file order: a group
// record for every Page with a "root", then its components.
std::vector<LibraryRecord> ParseLibraryDescription(const CXmlDocument& doc);

// The palette's tree and its image list, as the main frame's palette pane
// keeps them. Item 0 is no item.
class PaletteSink {
public:
    using Item = std::intptr_t;
    virtual ~PaletteSink() = default;
    // Empties the image lists and puts the default group icon in as image 0.
    virtual void ResetImages() {}
    // The top item "Компоненты ВП Corvane", drawn bold.
    virtual void AddRootItem(const std::string& text) { (void)text; }
    // Appends a group's icon (its resource number; 0 or a resource that cannot
    // be loaded gives the default group icon) to the 32 x 32 list.
    virtual void AppendGroupIcon(int resource) { (void)resource; }
    // Appends the icon of a component's library file (the default component
    // icon when the file has none); the image number it got.
    virtual int AppendComponentIcon(const std::string& libraryFile) = 0;
    // A group under the root item; a component under its group.
    virtual Item AddGroupItem(int image, const std::string& name) = 0;
    virtual Item AddComponentItem(int image, const std::string& name, Item group, int paletteIndex) = 0;
    // The palette is filled: copy it to the second tree and back.
    virtual void Finish() {}
};

// What the reader needs of the main frame.
class LibraryHost {
public:
    virtual ~LibraryHost() = default;
    virtual bool hasWindow() const { return true; }
    // One line to the log control (while its window exists).
    virtual void LogMessage(int level, std::uint32_t eventId, const std::string& text) = 0;
    // A message box without caption, OK button.
    virtual void ShowMessage(const std::string& text) = 0;
    // The host-wide busy flag (a close request waits while it is set).
    virtual void SetBusy(bool busy) { (void)busy; }
};

struct PaletteGroup {
    std::uint8_t flag = 0;
    int reserved = 0;
    int number = 0;
    std::string name;
    PaletteSink::Item item = 0;
};

struct PaletteEntry {
    bool inOperate = false;
    bool InDesign = false;
    int index = 0;
    int number = 0;
    std::string name;
    std::string groupName;
    std::string progId;
    std::string help;
    orv::com::Guid clsid;
    int image = 0;
    PaletteSink::Item item = 0;
};

class LibraryCatalogue {
public:
    static constexpr std::uint32_t kEventId = 0xC0020008;
    static constexpr const char* kRootItemText = "Компоненты ВП Corvane";

    LibraryCatalogue(CCommon& model, LibraryHost& host, PaletteSink* palette = nullptr);

    // The "scada" folder, ending with a separator; empty when it is not known.
    void SetScadaFolder(std::string folder) { scadaFolder_ = std::move(folder); }
    const std::string& scadaFolder() const { return scadaFolder_; }

    // Fills the palette: the ignore list and the description read, every
    // group and every registered component added.
    void LoadComponentLibrary();
    // Reads the ignore list and the description; with addToPalette also puts
    // the groups and components into the palette.
    void LoadLibraryXml(bool addToPalette);
    // Reads the ignore list into the catalogue and the model's ignoreList.
    void LoadIgnoreList();
    // Adds one record to the palette: 0; 2 for a component that is not
    // registered, 1 for one whose library file is missing (both logged).
    int AddLibraryItem(const LibraryRecord& record);
    // The whole ignore-list file as UTF-8 (null characters skipped); empty
    // without a folder, and with a message box when the file is missing.
    std::string ReadTextFileUtf8();

    const std::vector<LibraryRecord>& libraryRecords() const { return library_; }
    const std::vector<LibraryRecord>& ignoreRecords() const { return ignore_; }
    const std::vector<PaletteGroup>& groups() const { return groups_; }
    const std::vector<PaletteEntry>& entries() const { return entries_; }
    bool libraryLoaded() const { return libraryLoaded_; }

private:
    CCommon& model_;
    LibraryHost& host_;
    PaletteSink* palette_;
    std::string scadaFolder_;
    std::vector<LibraryRecord> library_;
    std::vector<LibraryRecord> ignore_;
    std::vector<PaletteGroup> groups_;
    std::vector<PaletteEntry> entries_;
    bool libraryLoaded_ = false;
};
