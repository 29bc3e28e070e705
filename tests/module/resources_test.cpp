/*
 * The resources Orvane.ax carries, read from the built file without running
 * any of it (LoadLibraryEx as a data file, FindResource): the page's dialog
 * template byte for byte, the string table, the version block (the CMake
 * project's version, handed to this test as ORVANE_PROJECT_VERSION_*), and
 * the resources' language.
 */
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "byte_reader.h"
#include "orvane_module.h"
#include "page/page_resources.h"
#include "wide_text.h"

namespace {

using orvane_test::Narrow;
using orvane_test::OrvaneModulePath;

const WORD kEnglishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

const DWORD kVersionMs = (ORVANE_PROJECT_VERSION_MAJOR << 16) | ORVANE_PROJECT_VERSION_MINOR;
const DWORD kVersionLs = ORVANE_PROJECT_VERSION_PATCH << 16;

// The version as the block's texts give it: 1.0.0 is "1.00", 1.2.3 "1.02.3".
std::string VersionText()
{
    char text[32];
    std::snprintf(text, sizeof text, "%u.%02u", ORVANE_PROJECT_VERSION_MAJOR, ORVANE_PROJECT_VERSION_MINOR);
    std::string version = text;
    if (ORVANE_PROJECT_VERSION_PATCH > 0) version += "." + std::to_string(ORVANE_PROJECT_VERSION_PATCH);
    return version;
}

// A resource's bytes front to back, with the text fields of dialog templates
// and version blocks.
class ResourceReader : public orvane_test::ByteReader {
public:
    using ByteReader::ByteReader;

    // A NUL-terminated UTF-16 text.
    std::wstring Text()
    {
        std::wstring text;
        for (WCHAR ch = Read<WCHAR>(); ch && !Failed(); ch = Read<WCHAR>()) text += ch;
        return text;
    }
    // A name or ordinal field of a dialog template: "" for none, "#0x0081" for
    // an ordinal, otherwise the text.
    std::string NameOrOrdinal()
    {
        const WORD first = Read<WORD>();
        if (first == 0) return "";
        if (first == 0xFFFF) {
            char text[16];
            std::snprintf(text, sizeof text, "#0x%04X", Read<WORD>());
            return text;
        }
        Seek(Position() - sizeof first);
        return Narrow(Text());
    }
    void AlignTo4() { Seek((Position() + 3) & ~size_t{3}); }
};

// Orvane.ax mapped as data: resources can be read, none of its code runs.
class ModuleData {
public:
    ModuleData() : m_module(LoadLibraryExA(OrvaneModulePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
    ~ModuleData()
    {
        if (m_module) FreeLibrary(m_module);
    }
    ModuleData(const ModuleData&) = delete;
    ModuleData& operator=(const ModuleData&) = delete;
    HMODULE Get() const { return m_module; }

    // The resource's bytes in English (United States); empty when there is none.
    std::vector<uint8_t> Resource(LPCSTR type, WORD id) const
    {
        HRSRC found = FindResourceExA(m_module, type, MAKEINTRESOURCEA(id), kEnglishUs);
        HGLOBAL loaded = found ? LoadResource(m_module, found) : nullptr;
        const auto* bytes = static_cast<const uint8_t*>(loaded ? LockResource(loaded) : nullptr);
        return bytes ? std::vector<uint8_t>(bytes, bytes + SizeofResource(m_module, found)) : std::vector<uint8_t>();
    }

private:
    HMODULE m_module;
};

// A resource type or name as the enumeration hands it out: a number or a text.
struct ResourceId {
    WORD number;
    std::wstring text;

    static ResourceId From(LPCWSTR id) { return IS_INTRESOURCE(id) ? ResourceId{LOWORD(id), {}} : ResourceId{0, id}; }
    LPCWSTR Get() const { return text.empty() ? MAKEINTRESOURCEW(number) : text.c_str(); }
    std::string Describe() const { return text.empty() ? std::to_string(number) : Narrow(text); }
};

BOOL CALLBACK CollectType(HMODULE, LPWSTR type, LONG_PTR param)
{
    reinterpret_cast<std::vector<ResourceId>*>(param)->push_back(ResourceId::From(type));
    return TRUE;
}

BOOL CALLBACK CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param)
{
    reinterpret_cast<std::vector<ResourceId>*>(param)->push_back(ResourceId::From(name));
    return TRUE;
}

BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param)
{
    reinterpret_cast<std::vector<WORD>*>(param)->push_back(language);
    return TRUE;
}

std::vector<ResourceId> ResourceTypes(HMODULE module)
{
    std::vector<ResourceId> ids;
    EnumResourceTypesW(module, CollectType, reinterpret_cast<LONG_PTR>(&ids));
    return ids;
}

std::vector<ResourceId> ResourceNames(HMODULE module, const ResourceId& type)
{
    std::vector<ResourceId> ids;
    EnumResourceNamesW(module, type.Get(), CollectName, reinterpret_cast<LONG_PTR>(&ids));
    return ids;
}

std::vector<WORD> ResourceLanguages(HMODULE module, const ResourceId& type, const ResourceId& name)
{
    std::vector<WORD> languages;
    EnumResourceLanguagesW(module, type.Get(), name.Get(), CollectLanguage, reinterpret_cast<LONG_PTR>(&languages));
    return languages;
}

class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(module.Get()) << "cannot map " << OrvaneModulePath(); }
    ModuleData module;
};

struct DialogHeader {
    WORD version, signature;
    DWORD helpId, exStyle, style;
    WORD items;
    short x, y, cx, cy;
    std::string menu, windowClass;
    std::wstring caption;
    WORD pointSize, weight;
    BYTE italic, charset;
    std::wstring typeface;

    bool operator==(const DialogHeader& o) const
    {
        return version == o.version && signature == o.signature && helpId == o.helpId && exStyle == o.exStyle &&
               style == o.style && items == o.items && x == o.x && y == o.y && cx == o.cx && cy == o.cy &&
               menu == o.menu && windowClass == o.windowClass && caption == o.caption && pointSize == o.pointSize &&
               weight == o.weight && italic == o.italic && charset == o.charset && typeface == o.typeface;
    }
};

void PrintTo(const DialogHeader& h, std::ostream* os)
{
    *os << std::hex << "{version " << h.version << ", signature 0x" << h.signature << ", help " << h.helpId
        << ", exStyle 0x" << h.exStyle << ", style 0x" << h.style << std::dec << ", " << h.items << " items, "
        << h.x << "," << h.y << "," << h.cx << "," << h.cy << ", menu '" << h.menu << "', class '" << h.windowClass
        << "', caption '" << Narrow(h.caption) << "', font " << h.pointSize << " '" << Narrow(h.typeface)
        << "' weight " << h.weight << " italic " << int(h.italic) << " charset " << int(h.charset) << "}";
}

struct DialogItem {
    DWORD helpId, exStyle, style;
    short x, y, cx, cy;
    DWORD id;
    std::string windowClass, text;
    WORD creationDataSize;

    bool operator==(const DialogItem& o) const
    {
        return helpId == o.helpId && exStyle == o.exStyle && style == o.style && x == o.x && y == o.y &&
               cx == o.cx && cy == o.cy && id == o.id && windowClass == o.windowClass && text == o.text &&
               creationDataSize == o.creationDataSize;
    }
};

void PrintTo(const DialogItem& i, std::ostream* os)
{
    *os << std::hex << "{help " << i.helpId << ", exStyle 0x" << i.exStyle << ", style 0x" << i.style << std::dec
        << ", " << i.x << "," << i.y << "," << i.cx << "," << i.cy << ", id 0x" << std::hex << i.id << std::dec
        << ", class '" << i.windowClass << "', text '" << i.text << "', creation data " << i.creationDataSize << "}";
}

TEST_F(ResourcesTest, PageDialogIsTheExtendedTemplateTheSystemExpects)
{
    const std::vector<uint8_t> dialog = module.Resource(RT_DIALOG, IDD_PLUGIN_PATH_PAGE);
    ResourceReader bytes(dialog);
    ASSERT_GT(bytes.Size(), 0u) << "no dialog 101 in English (United States)";

    DialogHeader header{};
    header.version = bytes.Read<WORD>();
    header.signature = bytes.Read<WORD>();
    header.helpId = bytes.Read<DWORD>();
    header.exStyle = bytes.Read<DWORD>();
    header.style = bytes.Read<DWORD>();
    header.items = bytes.Read<WORD>();
    header.x = bytes.Read<short>();
    header.y = bytes.Read<short>();
    header.cx = bytes.Read<short>();
    header.cy = bytes.Read<short>();
    header.menu = bytes.NameOrOrdinal();
    header.windowClass = bytes.NameOrOrdinal();
    header.caption = bytes.Text();
    header.pointSize = bytes.Read<WORD>();
    header.weight = bytes.Read<WORD>();
    header.italic = bytes.Read<BYTE>();
    header.charset = bytes.Read<BYTE>();
    header.typeface = bytes.Text();
    // WS_CHILD | DS_SETFONT | DS_FIXEDSYS: not visible, no caption, no frame.
    const DialogHeader expectedHeader = {1, 0xFFFF, 0, 0, 0x40000048, 2, 0, 0, 215, 128, "", "",
                                         L"", 8, 0, 0, 0, L"MS Shell Dlg"};
    EXPECT_EQ(header, expectedHeader);

    std::vector<DialogItem> items;
    for (WORD i = 0; i < header.items && !bytes.Failed(); ++i) {
        bytes.AlignTo4();
        DialogItem item{};
        item.helpId = bytes.Read<DWORD>();
        item.exStyle = bytes.Read<DWORD>();
        item.style = bytes.Read<DWORD>();
        item.x = bytes.Read<short>();
        item.y = bytes.Read<short>();
        item.cx = bytes.Read<short>();
        item.cy = bytes.Read<short>();
        item.id = bytes.Read<DWORD>();
        item.windowClass = bytes.NameOrOrdinal();
        item.text = bytes.NameOrOrdinal();
        item.creationDataSize = bytes.Read<WORD>();
        bytes.Seek(bytes.Position() + item.creationDataSize);
        items.push_back(item);
    }
    const std::vector<DialogItem> expectedItems = {
        // Edit: WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL.
        {0, 0, 0x50810080, 59, 44, 146, 14, IDC_PLUGIN_PATH, "#0x0081", "", 0},
        // Static: WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT, id -1.
        {0, 0, 0x50020000, 9, 46, 50, 8, 0xFFFFFFFF, "#0x0082", "Plugin Full Path", 0},
    };
    EXPECT_EQ(items, expectedItems);
    EXPECT_FALSE(bytes.Failed()) << "the template runs past its resource";
    EXPECT_LE(bytes.Size() - bytes.Position(), 3u) << "bytes after the last control";
}

TEST_F(ResourcesTest, StringTableHoldsThePageTitleAlone)
{
    std::vector<WORD> bundles;
    for (const ResourceId& name : ResourceNames(module.Get(), ResourceId{LOWORD(RT_STRING), {}})) {
        EXPECT_TRUE(name.text.empty()) << "a string bundle named " << name.Describe();
        bundles.push_back(name.number);
    }

    // Each bundle holds 16 counted strings: bundle b has ids (b - 1) * 16 to (b - 1) * 16 + 15.
    std::map<UINT, std::string> strings;
    for (WORD bundle : bundles) {
        const std::vector<uint8_t> bundleBytes = module.Resource(RT_STRING, bundle);
        ResourceReader bytes(bundleBytes);
        for (UINT i = 0; i < 16 && !bytes.Failed(); ++i) {
            std::wstring text(bytes.Read<WORD>(), L'\0');
            for (WCHAR& ch : text) ch = bytes.Read<WCHAR>();
            if (!text.empty()) strings[(bundle - 1u) * 16u + i] = Narrow(text);
        }
        EXPECT_FALSE(bytes.Failed()) << "string bundle " << bundle << " is short";
    }
    EXPECT_EQ(strings, (std::map<UINT, std::string>{{IDS_PAGE_TITLE, "Orvane"}}));
}

// One node of a version resource: key, value bytes, children.
struct VersionNode {
    std::string key;
    WORD type = 0;  // 1: text value
    std::vector<uint8_t> value;
    std::vector<VersionNode> children;

    const VersionNode* Child(const std::string& name) const
    {
        for (const VersionNode& child : children)
            if (child.key == name) return &child;
        return nullptr;
    }
    std::vector<std::string> ChildKeys() const
    {
        std::vector<std::string> keys;
        for (const VersionNode& child : children) keys.push_back(child.key);
        return keys;
    }
    std::string Text() const
    {
        std::wstring text;
        for (size_t i = 0; i + 1 < value.size(); i += 2) {
            const WCHAR ch = static_cast<WCHAR>(value[i] | value[i + 1] << 8);
            if (!ch) break;
            text += ch;
        }
        return Narrow(text);
    }
};

bool ReadVersionNode(ResourceReader& bytes, VersionNode* node)
{
    bytes.AlignTo4();
    const size_t start = bytes.Position();
    const WORD length = bytes.Read<WORD>();
    const WORD valueLength = bytes.Read<WORD>();
    node->type = bytes.Read<WORD>();
    node->key = Narrow(bytes.Text());
    bytes.AlignTo4();
    // A text value counts its length in characters, a binary one in bytes.
    const size_t valueBytes = node->type == 1 ? valueLength * 2u : valueLength;
    for (size_t i = 0; i < valueBytes && bytes.Position() < start + length; ++i)
        node->value.push_back(bytes.Read<uint8_t>());
    while (!bytes.Failed()) {
        bytes.AlignTo4();
        if (bytes.Position() >= start + length) break;
        VersionNode child;
        if (!ReadVersionNode(bytes, &child)) return false;
        node->children.push_back(child);
    }
    bytes.Seek(start + length);
    return !bytes.Failed() && length > 0;
}

TEST_F(ResourcesTest, VersionBlockNamesASelfRegisteringFilterModule)
{
    const std::vector<uint8_t> version = module.Resource(RT_VERSION, VS_VERSION_INFO);
    ResourceReader bytes(version);
    VersionNode root;
    ASSERT_TRUE(ReadVersionNode(bytes, &root)) << "no readable version resource 1";
    EXPECT_EQ(root.key, "VS_VERSION_INFO");

    VS_FIXEDFILEINFO fixed{};
    ASSERT_EQ(root.value.size(), sizeof fixed);
    std::memcpy(&fixed, root.value.data(), sizeof fixed);
    const struct {
        const char* field;
        DWORD value, expected;
    } fields[] = {
        {"dwSignature", fixed.dwSignature, 0xFEEF04BD},
        {"FILEVERSION high", fixed.dwFileVersionMS, kVersionMs},
        {"FILEVERSION low", fixed.dwFileVersionLS, kVersionLs},
        {"PRODUCTVERSION high", fixed.dwProductVersionMS, kVersionMs},
        {"PRODUCTVERSION low", fixed.dwProductVersionLS, kVersionLs},
        {"FILEFLAGSMASK", fixed.dwFileFlagsMask, 0x30003F},
        {"FILEFLAGS (prerelease, private build)", fixed.dwFileFlags, 0xA},
        {"FILEOS (VOS_DOS_WINDOWS16)", fixed.dwFileOS, 0x10001},
        {"FILETYPE (VFT_DLL)", fixed.dwFileType, 2},
        {"FILESUBTYPE", fixed.dwFileSubtype, 0},
    };
    for (const auto& f : fields) EXPECT_EQ(f.value, f.expected) << f.field;

    EXPECT_EQ(root.ChildKeys(), (std::vector<std::string>{"StringFileInfo", "VarFileInfo"}));
    const VersionNode* strings = root.Child("StringFileInfo");
    ASSERT_TRUE(strings);
    ASSERT_EQ(strings->ChildKeys(), std::vector<std::string>{"040904E4"}) << "one block, English (US), code page 1252";
    std::vector<std::pair<std::string, std::string>> values;
    for (const VersionNode& value : strings->children[0].children) values.emplace_back(value.key, value.Text());
    const std::vector<std::pair<std::string, std::string>> expectedValues = {
        {"FileDescription", "Orvane"},     {"FileVersion", VersionText()},    {"InternalName", "Orvane.ax"},
        {"OriginalFilename", "Orvane.ax"}, {"ProductVersion", VersionText()}, {"ActiveMovie", "Filter dll"},
        {"OLESelfRegister", "AM20"},
    };
    EXPECT_EQ(values, expectedValues);

    const VersionNode* variables = root.Child("VarFileInfo");
    ASSERT_TRUE(variables);
    ASSERT_EQ(variables->ChildKeys(), std::vector<std::string>{"Translation"});
    const std::vector<uint8_t> englishUs1252 = {0x09, 0x04, 0xE4, 0x04};
    EXPECT_EQ(variables->children[0].value, englishUs1252);
}

TEST_F(ResourcesTest, TheModuleHoldsTheDialogTheStringsAndTheVersionInEnglishUnitedStatesOnly)
{
    std::vector<std::string> found;  // "type/name/language"
    for (const ResourceId& type : ResourceTypes(module.Get())) {
        for (const ResourceId& name : ResourceNames(module.Get(), type)) {
            for (WORD language : ResourceLanguages(module.Get(), type, name))
                found.push_back(type.Describe() + "/" + name.Describe() + "/" + std::to_string(language));
        }
    }
    // RT_DIALOG 101; RT_STRING bundle 64, the one of string 1015 (1015 / 16 + 1);
    // RT_VERSION 1. Language 1033 = 0x0409.
    EXPECT_EQ(found, (std::vector<std::string>{"5/101/1033", "6/64/1033", "16/1/1033"}));
}

}  // namespace
