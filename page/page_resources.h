/*
 * Resource identifiers of the plug-in path page, shared by its code and its
 * dialog script.
 */
#ifndef ORVANE_PAGE_PAGE_RESOURCES_H
#define ORVANE_PAGE_PAGE_RESOURCES_H

#define IDD_PLUGIN_PATH_PAGE 101
#define IDC_PLUGIN_PATH 1005
#define IDS_PAGE_TITLE 1015

#endif
