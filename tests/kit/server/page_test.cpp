/*
 * CBasePropertyPage through the server test module's page: the IPropertyPage
 * protocol with a page site of the test's own, in real (headless) dialogs
 * created from the module's resources.
 */
#include <windows.h>
#include <ocidl.h>

#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "case_name.h"
#include "fake_unknowns.h"
#include "hresult_checks.h"
#include "kit/property_page.h"
#include "page_frame.h"
#include "server_module.h"

namespace {

using orvane_test::CountedUnknown;
using orvane_test::ParentWindow;
using orvane_test::TestPageSite;

// Members are destroyed in reverse order, so the site and the object go first, then the module,
// then the parent window. TearDown releases the page before any of them, while the module's code
// is still loaded.
class PageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(parent.Get());
        ASSERT_TRUE(module.Handle());
    }
    void TearDown() override
    {
        // A test that gives up the last reference itself must set page to null, or this would
        // release a destroyed object.
        if (page) page->Release();
    }

    // Creates the page with the probe's current resource ids.
    void CreatePage()
    {
        HRESULT hr;
        page = static_cast<IPropertyPage*>(module.Create(CLSID_ServerTestPage, IID_IPropertyPage, &hr));
        ASSERT_HR(S_OK, hr);
        ASSERT_TRUE(page);
    }
    // The array lives only for this call. What the page keeps is its own reference to the object,
    // which other tests read through object.References().
    HRESULT Connect()
    {
        IUnknown* objects[] = {&object};
        return page->SetObjects(1, objects);
    }
    // Connected, with the site, and active in the parent at kPlace.
    void Activate()
    {
        CreatePage();
        ASSERT_HR(S_OK, page->SetPageSite(&site));
        // Connecting has to come before activating, because an unconnected page refuses Activate
        // with E_UNEXPECTED. The site is set as well so that later status changes have somewhere
        // to go.
        ASSERT_HR(S_OK, Connect());
        ASSERT_HR(S_OK, page->Activate(parent.Get(), &kPlace, FALSE));
        // IPropertyPage has no method that returns the dialog's window, so the handle comes from
        // what the page recorded in OnActivate.
        dialog = probe().dlgAtActivate;
        ASSERT_TRUE(IsWindow(dialog));
    }
    // SendMessage returns only after the dialog has handled the command, so a caller can check the
    // dirty flag and the site's record straight away. It needs the handle that Activate() stored.
    void Command() { SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_SERVER_TEST_EDITED, 0), 0); }
    ServerTestProbe& probe() { return module.Probe(); }

    static constexpr RECT kPlace = {10, 20, 330, 250};
    ParentWindow parent;
    ServerModule module;
    CountedUnknown object;
    TestPageSite site;
    IPropertyPage* page = nullptr;
    HWND dialog = nullptr;
};

// The tests take the address of kPlace, which before C++17 needs this definition outside the
// class. Later standards accept it as a redundant redeclaration.
constexpr RECT PageTest::kPlace;

// The hooks follow the fourteen IPropertyPage slots, so a page compiled
// against this header finds them where the kit calls them.
TEST(PropertyPageLayout, HooksFollowTheInterfaceSlotsInOrder)
{
    // IUnknown has 3 methods and IPropertyPage adds 11, which fill slots 0 to 13, so the first
    // hook must be slot 14. With 8-byte pointers its member pointer holds 1 + 14 * 8 = 113, and
    // (113 - 1) / 8 gives 14 again. With 4-byte pointers it holds 57, with the same result.
    struct MemberPointer {
        uintptr_t ptr;  // Itanium C++ ABI: 1 + vtable offset for a virtual member
        ptrdiff_t adj;
    };
    struct Slot {
        const char* name;
        MemberPointer pointer;
        size_t expected;
    };
    // Generic because the hooks have different signatures. The language has no conversion from a
    // member pointer to an integer, so its bytes are copied, and the assertion makes sure that
    // both sides have the same size.
    auto slot = [](auto pmf) {
        MemberPointer p;
        static_assert(sizeof pmf == sizeof p, "two-word member pointer");
        std::memcpy(&p, &pmf, sizeof p);
        return p;
    };
    const Slot slots[] = {
        {"OnConnect", slot(&CBasePropertyPage::OnConnect), 14},
        {"OnDisconnect", slot(&CBasePropertyPage::OnDisconnect), 15},
        {"OnActivate", slot(&CBasePropertyPage::OnActivate), 16},
        {"OnDeactivate", slot(&CBasePropertyPage::OnDeactivate), 17},
        {"OnApplyChanges", slot(&CBasePropertyPage::OnApplyChanges), 18},
        {"OnReceiveMessage", slot(&CBasePropertyPage::OnReceiveMessage), 19},
    };
    for (const Slot& s : slots) {
        EXPECT_EQ((s.pointer.ptr - 1) / sizeof(void*), s.expected) << s.name;
        EXPECT_EQ(s.pointer.adj, 0) << s.name << " is in the IPropertyPage vtable";
    }
}

TEST_F(PageTest, AnswersIUnknownAndIPropertyPageOnly)
{
    CreatePage();
    const struct {
        const IID* iid;
        // IPropertyPage2 extends IPropertyPage by one method. A page without that method must
        // refuse the interface, or a caller would call past the end of its vtable.
        HRESULT expected;
    } cases[] = {{&IID_IUnknown, S_OK}, {&IID_IPropertyPage, S_OK}, {&IID_IPropertyPage2, E_NOINTERFACE},
                 {&IID_IPersist, E_NOINTERFACE}};
    for (const auto& c : cases) {
        IUnknown* got = nullptr;
        EXPECT_HR(c.expected, page->QueryInterface(*c.iid, reinterpret_cast<void**>(&got)));
        if (got) got->Release();
    }
}

struct SetObjectsCase {
    const char* name;
    ULONG count;
    bool array;        // an array is passed
    bool element;      // its first element is the object
    HRESULT hookResult;  // what OnConnect / OnDisconnect answer
    HRESULT expected;
    LONG connects, disconnects;
    // Judged from outside, by whether Activate is accepted afterwards.
    bool connectedAfter;
};

void PrintTo(const SetObjectsCase& c, std::ostream* os)
{
    *os << c.name;
}

class SetObjectsTest : public PageTest, public ::testing::WithParamInterface<SetObjectsCase> {};

TEST_P(SetObjectsTest, ConnectsForOneObjectAndPassesTheHookResultOn)
{
    const SetObjectsCase& c = GetParam();
    CreatePage();
    // One value serves both hooks, since a single SetObjects call runs at most one of them. The
    // counters below tell which one it was.
    probe().connectResult = probe().disconnectResult = c.hookResult;
    // The second element is valid in every case, so "OneNullElement" fails because of its first
    // element alone, and "Two" is refused for its count and not for a null pointer.
    IUnknown* objects[] = {c.element ? &object : nullptr, &object};
    EXPECT_HR(c.expected, page->SetObjects(c.count, c.array ? objects : nullptr));
    EXPECT_EQ(probe().connects, c.connects);
    EXPECT_EQ(probe().disconnects, c.disconnects);
    // Only a connected page can be activated.
    EXPECT_HR(c.connectedAfter ? S_OK : E_UNEXPECTED, page->Activate(parent.Get(), &kPlace, FALSE));
    if (c.connectedAfter) {
        EXPECT_HR(S_OK, page->Deactivate());
    }
}

// In "OneWhoseConnectionFails" the hook's error is returned, yet the page counts as connected and
// can be activated. "None" runs OnDisconnect even though nothing was connected, and its null array
// is no error because the count is 0. "Two" is refused before either hook runs.
const SetObjectsCase kSetObjectsCases[] = {
    {"One", 1, true, true, S_OK, S_OK, 1, 0, true},
    {"OneWhoseConnectionFails", 1, true, true, E_NOINTERFACE, E_NOINTERFACE, 1, 0, true},
    {"OneWithoutArray", 1, false, false, S_OK, E_POINTER, 0, 0, false},
    {"OneNullElement", 1, true, false, S_OK, E_POINTER, 0, 0, false},
    {"None", 0, false, false, E_UNEXPECTED, E_UNEXPECTED, 0, 1, false},
    {"Two", 2, true, true, S_OK, E_UNEXPECTED, 0, 0, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, SetObjectsTest, ::testing::ValuesIn(kSetObjectsCases),
                         orvane_test::CaseName());

TEST_F(PageTest, SetObjectsNoneDisconnectsAConnectedPage)
{
    CreatePage();
    ASSERT_HR(S_OK, Connect());
    // The page holds exactly one reference while connected. The fake object starts at zero, so the
    // count shows the page's share alone.
    EXPECT_EQ(object.References(), 1u);
    EXPECT_HR(S_OK, page->SetObjects(0, nullptr));
    EXPECT_EQ(probe().disconnects, 1);
    EXPECT_EQ(object.References(), 0u);
    EXPECT_HR(E_UNEXPECTED, page->Activate(parent.Get(), &kPlace, FALSE));
}

TEST_F(PageTest, ActivateCreatesTheDialogInTheParentThenShowsItAtTheRect)
{
    Activate();
    // Windows sends a dialog some messages, such as WM_SETFONT, before WM_INITDIALOG. The page
    // must not see those, so the first one it records has to be WM_INITDIALOG.
    EXPECT_EQ(probe().firstMessage, static_cast<UINT>(WM_INITDIALOG))
        << "messages reach the page from WM_INITDIALOG on";
    EXPECT_EQ(probe().activates, 1);
    EXPECT_FALSE(probe().visibleAtActivate) << "OnActivate runs before the dialog is shown";
    EXPECT_EQ(GetParent(dialog), parent.Get());
    // Reads the dialog's own style bit. IsWindowVisible would also depend on whether the parent
    // window is shown.
    EXPECT_TRUE(GetWindowLongA(dialog, GWL_STYLE) & WS_VISIBLE);
    RECT rc;
    GetWindowRect(dialog, &rc);
    // GetWindowRect gives screen coordinates, while the rectangle passed to Activate is relative
    // to the parent's client area. A RECT is laid out as two POINTs, hence the count of 2.
    MapWindowPoints(nullptr, parent.Get(), reinterpret_cast<POINT*>(&rc), 2);
    EXPECT_EQ(rc.left, kPlace.left);
    EXPECT_EQ(rc.top, kPlace.top);
    EXPECT_EQ(rc.right, kPlace.right);
    EXPECT_EQ(rc.bottom, kPlace.bottom);
    EXPECT_TRUE(GetDlgItem(dialog, IDC_SERVER_TEST_EDIT)) << "the module's dialog resource";
    EXPECT_HR(S_FALSE, page->IsPageDirty());
}

TEST_F(PageTest, ActivateRefusals)
{
    CreatePage();
    EXPECT_HR(E_UNEXPECTED, page->Activate(parent.Get(), &kPlace, FALSE)) << "not connected";
    // Each refusal is tried with the earlier conditions met, so its code has one possible cause:
    // first no connection, then a null rectangle on a connected page, then a second activation.
    ASSERT_HR(S_OK, Connect());
    EXPECT_HR(E_POINTER, page->Activate(parent.Get(), nullptr, FALSE));
    ASSERT_HR(S_OK, page->Activate(parent.Get(), &kPlace, FALSE));
    EXPECT_HR(E_UNEXPECTED, page->Activate(parent.Get(), &kPlace, FALSE)) << "already active";
    // Only the one successful call may have run OnActivate; the three refused ones must leave the
    // counter alone.
    EXPECT_EQ(probe().activates, 1);
}

TEST_F(PageTest, ActivateWithoutItsDialogResourceFailsOutOfMemory)
{
    // No dialog resource has this id, so creating the window fails. It must be set before
    // CreatePage, because the page takes its resource ids when it is created.
    probe().pageDialogId = 4242;
    CreatePage();
    ASSERT_HR(S_OK, Connect());
    EXPECT_HR(E_OUTOFMEMORY, page->Activate(parent.Get(), &kPlace, FALSE));
    EXPECT_EQ(probe().activates, 0);
    EXPECT_HR(E_UNEXPECTED, page->Deactivate()) << "the page did not become active";
}

TEST_F(PageTest, CommandMessagesReachThePageWhichMarksItDirty)
{
    Activate();
    Command();
    Command();
    EXPECT_HR(S_OK, page->IsPageDirty());
    // The site is told of both commands, so the page reports a change even when it is already
    // dirty.
    EXPECT_EQ(site.statusChanges, (std::vector<DWORD>{PROPPAGESTATUS_DIRTY, PROPPAGESTATUS_DIRTY}));
}

TEST_F(PageTest, DeactivateRunsTheHookWhileTheDialogLivesThenDestroysIt)
{
    Activate();
    Command();
    EXPECT_HR(S_OK, page->Deactivate());
    EXPECT_EQ(probe().deactivates, 1);
    EXPECT_TRUE(probe().dialogAliveAtDeactivate);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_HR(S_OK, page->IsPageDirty()) << "the dirty flag survives deactivation";
    EXPECT_HR(E_UNEXPECTED, page->Deactivate());

    // The old handle stays in m_Dlg (the derived page must not use it).
    EXPECT_HR(S_OK, page->Apply());
    // The page is inactive here and the hook still runs. Apply requires a connection, a site and
    // the dirty flag, but no active dialog.
    EXPECT_EQ(probe().dlgAtApply, dialog);

    ASSERT_HR(S_OK, page->Activate(parent.Get(), &kPlace, FALSE)) << "a deactivated page activates again";
    // The second activation makes a new dialog, so the handle is read from the probe again; the
    // fixture's dialog member still names the destroyed window.
    EXPECT_TRUE(IsWindow(probe().dlgAtActivate));
}

struct ApplyCase {
    const char* name;
    bool connected;
    bool site;
    bool dirty;
    HRESULT applyResult;  // what OnApplyChanges answers
    HRESULT expected;
    LONG applies;
    bool dirtyAfter;
};

void PrintTo(const ApplyCase& c, std::ostream* os)
{
    *os << c.name;
}

class ApplyTest : public PageTest, public ::testing::WithParamInterface<ApplyCase> {};

TEST_P(ApplyTest, CallsTheHookOnlyForADirtyConnectedSitedPage)
{
    const ApplyCase& c = GetParam();
    // Every case starts from a complete, active page and then takes away what it lacks. The
    // command has to be sent first, while the connection and the site are still there.
    Activate();
    if (c.dirty) Command();
    if (!c.connected) {
        ASSERT_HR(S_OK, page->SetObjects(0, nullptr));
    }
    if (!c.site) {
        ASSERT_HR(S_OK, page->SetPageSite(nullptr));
    }
    probe().applyResult = c.applyResult;
    // Apply must not lose edits: when it refuses to run or the hook fails, the page stays dirty,
    // so a later Apply can try again.
    EXPECT_HR(c.expected, page->Apply());
    EXPECT_EQ(probe().applies, c.applies);
    EXPECT_HR(c.dirtyAfter ? S_OK : S_FALSE, page->IsPageDirty());
}

// "Clean" gives the hook a failing result, so a wrongly made call would show in the return value
// as well as in the counter. "DirtyHookSucceedsOtherwise" shows that any success code clears the
// flag and is returned as it is, not just S_OK.
const ApplyCase kApplyCases[] = {
    {"Clean", true, true, false, E_FAIL, S_OK, 0, false},
    {"Dirty", true, true, true, S_OK, S_OK, 1, false},
    {"DirtyHookSucceedsOtherwise", true, true, true, S_FALSE, S_FALSE, 1, false},
    {"DirtyHookFails", true, true, true, E_UNEXPECTED, E_UNEXPECTED, 1, true},
    {"NotConnected", false, true, true, S_OK, E_UNEXPECTED, 0, true},
    {"NoSite", true, false, true, S_OK, E_UNEXPECTED, 0, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, ApplyTest, ::testing::ValuesIn(kApplyCases),
                         orvane_test::CaseName());

TEST_F(PageTest, ShowAndMoveActOnTheActiveDialogOnly)
{
    CreatePage();
    ASSERT_HR(S_OK, Connect());
    EXPECT_HR(E_UNEXPECTED, page->Show(SW_SHOW));
    EXPECT_HR(E_UNEXPECTED, page->Move(&kPlace));
    ASSERT_HR(S_OK, page->Activate(parent.Get(), &kPlace, FALSE));
    dialog = probe().dlgAtActivate;

    EXPECT_HR(S_OK, page->Show(SW_HIDE));
    EXPECT_FALSE(GetWindowLongA(dialog, GWL_STYLE) & WS_VISIBLE);
    // The dialog is active at this point, so the refusal concerns the show command itself and not
    // the page's state.
    EXPECT_HR(E_INVALIDARG, page->Show(SW_MAXIMIZE));

    // The rectangle gives edges, not a size: 100 wide and 50 high. If its last member were taken
    // as a height, the bottom edge would land at 6 + 56 = 62 instead of the 56 checked below.
    const RECT moved = {5, 6, 105, 56};
    EXPECT_HR(E_POINTER, page->Move(nullptr));
    EXPECT_HR(S_OK, page->Move(&moved));
    RECT rc;
    GetWindowRect(dialog, &rc);
    MapWindowPoints(nullptr, parent.Get(), reinterpret_cast<POINT*>(&rc), 2);
    EXPECT_EQ(rc.left, moved.left);
    EXPECT_EQ(rc.bottom, moved.bottom);

    EXPECT_HR(E_NOTIMPL, page->Help(L"help"));
    MSG msg = {};
    EXPECT_HR(E_NOTIMPL, page->TranslateAccelerator(&msg));
}

// Returning FALSE leaves each message to the dialog manager's default handling, so a dialog with
// this procedure keeps the size that its template gives it.
INT_PTR CALLBACK IgnoringDialogProc(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

struct PageInfoCase {
    const char* name;
    int dialogId;
    int titleId;
    const WCHAR* title;
    bool measured;  // else 340 by 150
};

void PrintTo(const PageInfoCase& c, std::ostream* os)
{
    *os << c.name;
}

class PageInfoTest : public PageTest, public ::testing::WithParamInterface<PageInfoCase> {};

TEST_P(PageInfoTest, GivesTheTitleStringAndThePixelSizeOfTheDialog)
{
    const PageInfoCase& c = GetParam();
    probe().pageDialogId = c.dialogId;
    probe().pageTitleId = c.titleId;
    CreatePage();
    EXPECT_HR(E_POINTER, page->GetPageInfo(nullptr));

    PROPPAGEINFO info;
    // Fills the structure with non-zero bytes, so that the null and zero fields checked below can
    // only come from GetPageInfo writing them.
    std::memset(&info, 0xcc, sizeof info);
    ASSERT_HR(S_OK, page->GetPageInfo(&info));
    EXPECT_EQ(info.cb, sizeof info);
    // A missing title string still yields an allocated empty string, never null, as the
    // "NoTitleString" case requires.
    ASSERT_TRUE(info.pszTitle);
    EXPECT_STREQ(info.pszTitle, c.title);
    // The caller owns the title and frees it with the COM allocator, after the comparison above
    // has read it.
    CoTaskMemFree(info.pszTitle);
    EXPECT_EQ(info.pszDocString, nullptr);
    EXPECT_EQ(info.pszHelpFile, nullptr);
    EXPECT_EQ(info.dwHelpContext, 0u);
    EXPECT_EQ(probe().messages, 0) << "the measuring dialog never reaches the page";

    // The fallback size for a page whose dialog cannot be created. GetPageInfo still succeeds then
    // and still returns the title.
    SIZE expected = {340, 150};
    if (c.measured) {
        // The same dialog as the page creates it, in pixels (not dialog units).
        HWND measured = CreateDialogParamA(module.Handle(), MAKEINTRESOURCEA(c.dialogId), parent.Get(),
                                           IgnoringDialogProc, 0);
        ASSERT_TRUE(measured);
        RECT rc;
        GetWindowRect(measured, &rc);
        DestroyWindow(measured);
        // The size is the difference of the window's edges, so the frame is included and the
        // position on the screen plays no part.
        expected = {rc.right - rc.left, rc.bottom - rc.top};
        EXPECT_NE(expected.cx, 215) << "dialog units were converted";
    }
    EXPECT_EQ(info.size.cx, expected.cx);
    EXPECT_EQ(info.size.cy, expected.cy);
}

// The empty wide literal in front of the macro makes the joined string a wide one, since adjacent
// literals of both kinds combine that way.
const PageInfoCase kPageInfoCases[] = {
    {"FromResources", IDD_SERVER_TEST_PAGE, IDS_SERVER_TEST_TITLE, L"" SERVER_TEST_TITLE, true},
    {"NoTitleString", IDD_SERVER_TEST_PAGE, 4242, L"", true},
    {"NoDialog", 4242, IDS_SERVER_TEST_TITLE, L"" SERVER_TEST_TITLE, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, PageInfoTest, ::testing::ValuesIn(kPageInfoCases),
                         orvane_test::CaseName());

TEST_F(PageTest, SetPageSiteHoldsOneReferenceUntilCleared)
{
    CreatePage();
    EXPECT_HR(E_UNEXPECTED, page->SetPageSite(nullptr)) << "no site to clear";
    EXPECT_HR(S_OK, page->SetPageSite(&site));
    EXPECT_EQ(site.References(), 1u);
    EXPECT_HR(E_UNEXPECTED, page->SetPageSite(&site)) << "a site is already set";
    // A refused call must not keep a reference to the site it was given; a leaked one would make
    // this 2.
    EXPECT_EQ(site.References(), 1u);
    // Replacing a site therefore takes two calls, first null to clear the old one and then the new
    // site.
    EXPECT_HR(S_OK, page->SetPageSite(nullptr));
    EXPECT_EQ(site.References(), 0u);
}

TEST_F(PageTest, LastReleaseLetsGoOfSiteAndObjectBeforeDestruction)
{
    Activate();
    ASSERT_HR(S_OK, page->Deactivate());
    // Deactivating drops neither reference, so the zero counts below are the work of the last
    // release.
    EXPECT_EQ(site.References(), 1u);
    EXPECT_EQ(object.References(), 1u);

    EXPECT_EQ(page->Release(), 0u);
    // Cleared at once so that TearDown does not release the destroyed page again.
    page = nullptr;
    EXPECT_EQ(probe().pagesDestroyed, 1);
    EXPECT_EQ(probe().disconnects, 1);
    EXPECT_EQ(site.References(), 0u);
    EXPECT_EQ(object.References(), 0u);
    // The page was the only thing holding the module, so its destruction must also lower the
    // module's object count.
    EXPECT_HR(S_OK, module.CanUnloadNow());
}

TEST_F(PageTest, LastReleaseOfAnActivePageTakesItsDialogAlong)
{
    // Deactivate is left out on purpose here, so the last release has to destroy the dialog
    // itself.
    Activate();
    page->Release();
    page = nullptr;
    EXPECT_EQ(probe().pagesDestroyed, 1);
    EXPECT_FALSE(IsWindow(dialog)) << "no dialog is left pointing at a destroyed page";
}

}  // namespace
