/*
 * OpenPropertyFrame: the platform's property frame (OleCreatePropertyFrame)
 * over one object's property pages, with Apply and OK applying the pages
 * under Wine as they do on Windows.
 *
 * Windows' frame enables Apply when a page reports itself dirty
 * (IPropertyPageSite::OnStatusChange) and calls IPropertyPage::Apply on
 * Apply and OK. Wine's shows the page but does neither: its site ignores the
 * status, and the sheet's PSN_APPLY reaches the page's parent window (the
 * sheet's page dialog) and goes no further. So the frame gets each page
 * inside a thin wrapper that delegates every IPropertyPage method to the
 * real page and gives the real page a site of its own, which forwards every
 * call to the frame's site and, when the page reports itself dirty, also
 * sends PSM_CHANGED to the sheet (Apply is enabled). While the page is
 * active the wrapper watches its parent window for PSN_APPLY (Apply and OK;
 * Cancel sends none) and calls the real page's Apply. On Windows the frame's
 * own Apply follows and finds the page clean: Apply of a clean page answers
 * S_OK without doing anything, so nothing is applied twice.
 *
 * The frame creates pages only from class ids: each wrapper's class is
 * offered to this process (CoRegisterClassObject) under a class id made for
 * the frame, while it is open; the real page is created from its own class.
 *
 * Main thread (a single-threaded apartment) only; modal: returns when the
 * frame closes, while the caller's windows go on getting their messages.
 */
#ifndef ORVANE_TOOLS_ORVANE_GRAPH_PROPERTY_FRAME_H
#define ORVANE_TOOLS_ORVANE_GRAPH_PROPERTY_FRAME_H

#include <windows.h>
#include <ocidl.h>

// OleCreatePropertyFrame's result, or the failure that kept the frame from opening.
HRESULT OpenPropertyFrame(HWND owner, int x, int y, const wchar_t* caption, IUnknown* object, const CAUUID& pages);

#endif
