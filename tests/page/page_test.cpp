/*
 * CPluginPathPage as a property frame drives it: created through Orvane.ax's
 * class factory, connected to a real filter from the same module, shown in
 * a real (headless) dialog inside a window of the test's own, with a page
 * site that records what the page reports. The filter's GetPluginPath and the
 * probe plug-in's loads show what Apply sent.
 * SERIAL: every filter object writes the user's profile when it goes.
 */
#include <windows.h>
#include <ocidl.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "case_name.h"
#include "com_init.h"
#include "com_ptr.h"
#include "fake_unknowns.h"
#include "hresult_checks.h"
#include "orvane.h"
#include "orvane_module.h"
#include "page/page_resources.h"
#include "page_frame.h"
#include "probe_log.h"
#include "test_paths.h"

namespace {

using namespace orvane_test;

const RECT kPlace = {10, 20, 330, 250};

std::string ProbePath()
{
    return ModulePath("probe_plugin");
}

// The reference count an object reports, left as it was.
ULONG RefCount(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

std::vector<HWND> Children(HWND parent)
{
    std::vector<HWND> children;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    return children;
}

class PageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_HR(S_OK, com.Result());
        ASSERT_TRUE(module.Handle());
        ASSERT_TRUE(parent.Get());
        log.Reset();
        filter = CreatePluginPath();
        page = CreatePage();
        ASSERT_TRUE(filter);
        ASSERT_TRUE(page);
    }

    ComPtr<IPluginPath> CreatePluginPath()
    {
        HRESULT hr;
        auto filterPath = ComPtr<IPluginPath>::Adopt(
            static_cast<IPluginPath*>(module.Create(CLSID_PluginHostFilter, IID_IPluginPath, &hr)));
        EXPECT_HR(S_OK, hr);
        return filterPath;
    }
    ComPtr<IPropertyPage> CreatePage()
    {
        HRESULT hr;
        auto created = ComPtr<IPropertyPage>::Adopt(
            static_cast<IPropertyPage*>(module.Create(CLSID_PluginPathPage, IID_IPropertyPage, &hr)));
        EXPECT_HR(S_OK, hr);
        return created;
    }

    HRESULT Connect(IPropertyPage* target, IUnknown* object)
    {
        IUnknown* objects[] = {object};
        return target->SetObjects(1, objects);
    }
    // Activates an already connected page; its dialog, the parent's newest child.
    HWND ActivateConnected(IPropertyPage* target)
    {
        const std::vector<HWND> before = Children(parent.Get());
        EXPECT_HR(S_OK, target->Activate(parent.Get(), &kPlace, FALSE));
        for (HWND child : Children(parent.Get()))
            if (std::find(before.begin(), before.end(), child) == before.end()) return child;
        ADD_FAILURE() << "no dialog appeared in the parent";
        return nullptr;
    }
    // The page with the site, connected to the filter and active.
    void Activate()
    {
        ASSERT_HR(S_OK, page->SetPageSite(&site));
        ASSERT_HR(S_OK, Connect(page.Get(), filter.Get()));
        dialog = ActivateConnected(page.Get());
        ASSERT_TRUE(Box()) << "the dialog has the path box";
    }

    HWND Box() const { return GetDlgItem(dialog, IDC_PLUGIN_PATH); }
    std::string BoxText() const
    {
        char text[1024] = "";
        GetWindowTextA(Box(), text, sizeof text);
        return text;
    }
    // What a user's typing does: new text in the box, and its change notice.
    void Type(const std::string& text) const
    {
        SetWindowTextA(Box(), text.c_str());
        Command(MAKEWPARAM(IDC_PLUGIN_PATH, EN_CHANGE), reinterpret_cast<LPARAM>(Box()));
    }
    void Command(WPARAM wParam, LPARAM lParam) const { SendMessageA(dialog, WM_COMMAND, wParam, lParam); }

    std::string FilterPath() const
    {
        char text[sizeof(PluginPath) + 1] = {};
        EXPECT_HR(S_OK, filter->GetPluginPath(text));
        return text;
    }
    void SetFilterPath(const std::string& text) const
    {
        PluginPath path = {};
        std::memcpy(path.szPath, text.c_str(), std::min(text.size(), sizeof path.szPath - 1));
        EXPECT_HR(S_OK, filter->SetPluginPath(path));
    }
    // How often the probe plug-in was loaded since the log was last cleared.
    size_t ProbeLoads() const
    {
        const std::vector<uint32_t> codes = log.Codes();
        return static_cast<size_t>(std::count(codes.begin(), codes.end(), orvane_probe::kEventLoaded));
    }

    // Declared first: the profile is put back after every filter has gone, and
    // the probe's unload is recorded while the log still exists.
    SavedPluginPathSetting setting;
    ComInit com{COINIT_APARTMENTTHREADED};
    ProbeLog log;
    OrvaneModule module;
    ParentWindow parent;
    TestPageSite site;
    ComPtr<IPluginPath> filter;
    ComPtr<IPropertyPage> page;
    HWND dialog = nullptr;
};

TEST_F(PageTest, ActivateShowsTheFiltersPathAndLeavesThePageClean)
{
    SetFilterPath(ProbePath());
    Activate();
    EXPECT_EQ(BoxText(), ProbePath());
    EXPECT_HR(S_FALSE, page->IsPageDirty()) << "filling the box is no edit";
    EXPECT_TRUE(site.statusChanges.empty());
}

TEST_F(PageTest, EveryCommandMessageMarksThePageDirtyReportsItOnceAndIsHandled)
{
    Activate();
    // Straight to the dialog procedure, to see its answer: TRUE for a command.
    const auto dialogProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(dialog, DWLP_DLGPROC));
    ASSERT_TRUE(dialogProc);
    const struct {
        const char* name;
        WPARAM wParam;
        bool fromBox;
    } commands[] = {
        {"box gets the focus", MAKEWPARAM(IDC_PLUGIN_PATH, EN_SETFOCUS), true},
        {"box text changes", MAKEWPARAM(IDC_PLUGIN_PATH, EN_CHANGE), true},
        {"another control", MAKEWPARAM(IDOK, BN_CLICKED), false},
        {"a menu command", MAKEWPARAM(0, 0), false},
    };
    std::vector<DWORD> expected;
    for (const auto& c : commands) {
        const LPARAM from = c.fromBox ? reinterpret_cast<LPARAM>(Box()) : 0;
        EXPECT_EQ(CallWindowProcA(dialogProc, dialog, WM_COMMAND, c.wParam, from), TRUE) << c.name;
        expected.push_back(PROPPAGESTATUS_DIRTY);
        EXPECT_EQ(site.statusChanges, expected) << c.name;
        EXPECT_HR(S_OK, page->IsPageDirty()) << c.name;
    }
    EXPECT_EQ(CallWindowProcA(dialogProc, dialog, WM_USER + 1, 0, 0), FALSE) << "the base class's answer";
    EXPECT_EQ(site.statusChanges, expected) << "only command messages count";
}

struct ApplyCase {
    const char* name;
    const char* before;    // the filter's path when the page connects
    const char* typed;     // typed into the box, or null for a command alone
    bool deactivated;      // the page is switched away from before Apply
    const char* expected;  // the filter's path after Apply
    size_t probeLoads;
};

void PrintTo(const ApplyCase& c, std::ostream* os)
{
    *os << c.name;
}

// "@probe": the probe plug-in's path; "@N": N characters.
std::string Expand(const char* text)
{
    if (std::strcmp(text, "@probe") == 0) return ProbePath();
    if (text[0] == '@') return std::string(std::strtoul(text + 1, nullptr, 10), 'p');
    return text;
}

class ApplyTest : public PageTest, public ::testing::WithParamInterface<ApplyCase> {};

TEST_P(ApplyTest, SendsTheBoxTextOnceAndThenNothing)
{
    const ApplyCase& c = GetParam();
    SetFilterPath(Expand(c.before));
    Activate();
    if (c.typed) {
        Type(Expand(c.typed));
    } else {
        Command(MAKEWPARAM(IDC_PLUGIN_PATH, EN_SETFOCUS), reinterpret_cast<LPARAM>(Box()));
    }

    // The frame switches to another page, whose dialog may take over the
    // handle of the one that went: the page must read it no more.
    ComPtr<IPropertyPage> other;
    if (c.deactivated) {
        ASSERT_HR(S_OK, page->Deactivate());
        other = CreatePage();
        ASSERT_HR(S_OK, Connect(other.Get(), filter.Get()));
        const HWND otherDialog = ActivateConnected(other.Get());
        SetWindowTextA(GetDlgItem(otherDialog, IDC_PLUGIN_PATH), "C:\\plugins\\other page.dll");
    }

    log.ClearCalls();
    EXPECT_HR(S_OK, page->Apply());
    EXPECT_EQ(FilterPath(), Expand(c.expected));
    EXPECT_EQ(ProbeLoads(), c.probeLoads);
    EXPECT_HR(S_FALSE, page->IsPageDirty());

    log.ClearCalls();
    EXPECT_HR(S_OK, page->Apply()) << "a clean page";
    EXPECT_TRUE(log.Codes().empty()) << "the second Apply sent nothing";
    EXPECT_EQ(FilterPath(), Expand(c.expected));
}

const ApplyCase kApplyCases[] = {
    {"TypedPath", "", "@probe", false, "@probe", 1},
    // The same text is sent all the same: the filter loads its plug-in anew.
    {"UnchangedText", "@probe", nullptr, false, "@probe", 1},
    {"TextBeyond255Characters", "", "@300", false, "@255", 0},
    {"EmptyBox", "C:\\plugins\\old.dll", "", false, "", 0},
    // The text read from the box as the dialog went.
    {"AfterSwitchingAway", "", "@probe", true, "@probe", 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, ApplyTest, ::testing::ValuesIn(kApplyCases),
                         orvane_test::CaseName());

TEST_F(PageTest, TypedTextSurvivesSwitchingAwayAndBackUnapplied)
{
    SetFilterPath("C:\\plugins\\old.dll");
    Activate();
    Type("C:\\plugins\\new.dll");
    ASSERT_HR(S_OK, page->Deactivate());
    dialog = ActivateConnected(page.Get());
    EXPECT_EQ(BoxText(), "C:\\plugins\\new.dll");
    EXPECT_EQ(FilterPath(), "C:\\plugins\\old.dll") << "nothing is sent before Apply";
    EXPECT_HR(S_OK, page->IsPageDirty());
}

TEST_F(PageTest, DisconnectingLetsGoOfTheFilterOnce)
{
    const ULONG alone = RefCount(filter.Get());
    ASSERT_HR(S_OK, Connect(page.Get(), filter.Get()));
    EXPECT_EQ(RefCount(filter.Get()), alone + 1) << "the page holds one reference";
    EXPECT_HR(S_OK, page->SetObjects(0, nullptr));
    EXPECT_EQ(RefCount(filter.Get()), alone);
    EXPECT_HR(E_UNEXPECTED, page->SetObjects(0, nullptr)) << "nothing left to let go of";
    EXPECT_EQ(RefCount(filter.Get()), alone);
}

TEST_F(PageTest, ReleasingAConnectedPageLetsGoOfTheFilter)
{
    const ULONG alone = RefCount(filter.Get());
    ASSERT_HR(S_OK, Connect(page.Get(), filter.Get()));
    page.Reset();
    EXPECT_EQ(RefCount(filter.Get()), alone);
}

TEST_F(PageTest, AnObjectWithoutPluginPathConnectsButCannotBeApplied)
{
    CountedUnknown object;
    ASSERT_HR(S_OK, page->SetPageSite(&site));
    EXPECT_HR(E_NOINTERFACE, Connect(page.Get(), &object));
    EXPECT_EQ(object.References(), 0u) << "the page holds nothing of it";
    dialog = ActivateConnected(page.Get());
    EXPECT_EQ(BoxText(), "");
    Type("C:\\plugins\\new.dll");
    EXPECT_HR(E_UNEXPECTED, page->Apply());
    EXPECT_HR(S_OK, page->IsPageDirty()) << "still dirty";
}

INT_PTR CALLBACK IgnoringDialogProc(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

TEST_F(PageTest, PageInfoGivesTheTitleAndThePixelSizeOfTheDialog)
{
    PROPPAGEINFO info;
    std::memset(&info, 0xcc, sizeof info);
    ASSERT_HR(S_OK, page->GetPageInfo(&info));
    ASSERT_TRUE(info.pszTitle);
    EXPECT_STREQ(info.pszTitle, L"Orvane");
    CoTaskMemFree(info.pszTitle);

    // Dialog 101 of the module as the system lays it out, in pixels.
    HWND measured = CreateDialogParamA(module.Handle(), MAKEINTRESOURCEA(IDD_PLUGIN_PATH_PAGE), GetDesktopWindow(),
                                       IgnoringDialogProc, 0);
    ASSERT_TRUE(measured);
    RECT rc;
    GetWindowRect(measured, &rc);
    DestroyWindow(measured);
    EXPECT_EQ(info.size.cx, rc.right - rc.left);
    EXPECT_EQ(info.size.cy, rc.bottom - rc.top);
    EXPECT_NE(info.size.cx, 215) << "dialog units were converted";
}

}  // namespace
