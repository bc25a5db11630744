/* Resource, control and message identifiers of the setup executable, in one
   place for the resource scripts, the application, the packer and the tests.
   Plain macros: the resource compiler reads this file too. */
#pragma once

/* Dialog templates and the icon. */
#define IDD_CONFIRM_QUIT 100
#define IDD_MAIN 102
#define IDI_APP 128

/* Documents: type "xml" for the skin, "XML" for the install file list,
   "txt" for the licence, "SUMS" for the payloads' checksum table,
   "RELEASE" for the release settings. */
#define IDR_SKIN_LAYOUT 129
#define IDR_IMAGE_REGISTRY 130
#define IDR_LICENCE_TEXT 136
#define IDR_INSTALL_LIST 158
#define IDR_PAYLOAD_CHECKSUMS 159
/* The release's own settings, type "RELEASE": UTF-8 text, one key=value a
   line. Keys: version (1 to 4 dot-separated numbers 0..65535, e.g. 1.2.3)
   and url (the product web address: https://host, no path, no trailing
   slash). Unknown keys are ignored; a missing or malformed one makes the
   resource bad, and the installer damaged. ReleaseSettings.h reads it. */
#define IDR_RELEASE_SETTINGS 160
/* Type "KELVOSTUB": "setup" or "uninstall" in a stub, which kelvo-build
   alone takes; never in an installer it has made. */
#define IDR_STUB_KIND 1

/* Pictures (type "PNG"): the slideshow's four, the progress bar's two. */
#define IDP_SLIDE_FIRST 141
#define IDP_SLIDE_COUNT 4
#define IDP_BAR_BACKGROUND 146
#define IDP_BAR_FILL 147
/* Every picture N also comes drawn at twice the size as N + this, for
   high-DPI screens; the kit's kDoubleScaleOffset is the same number. */
#define IDP_DOUBLE_OFFSET 1000

/* Controls of template 102. */
#define IDC_LICENCE_TEXT 1010
#define IDC_INSTALL_PATH 1013
#define IDC_AGREE 1016
#define IDC_AUTO_START 1017
#define IDC_RUN_NOW 1018

/* Skin control identifiers: what a press on a button of the layout means. */
#define IDS_ACCEPT 1001
#define IDS_LICENCE_CANCEL 1002
#define IDS_BROWSE 2000
#define IDS_MINIMISE 2001
#define IDS_CLOSE 2002
#define IDS_LICENCE_LINK 2003
#define IDS_NEXT 2004
#define IDS_WELCOME_CANCEL 2005
#define IDS_INSTALL 2006
#define IDS_OPTIONS_CANCEL 2007
#define IDS_PROGRESS_CANCEL 2020
#define IDS_FINISH 4002
#define IDS_CONFIRM_OK 6001
#define IDS_CONFIRM_CANCEL 6002

/* Skin pages, by their place in the layout document. */
#define PAGE_WELCOME 0
#define PAGE_OPTIONS 1
#define PAGE_PROGRESS 2
#define PAGE_FINISH 3
#define PAGE_LICENCE 4
#define PAGE_CONFIRM 5

/* The wizard's private messages, posted to the main window. */
#define WM_BROWSE_FOLDER 1147
#define WM_START_INSTALL 1148
#define WM_PROGRESS_FULL 1149
#define WM_SHOW_LICENCE 1150
#define WM_SHOW_OPTIONS 1151
#define WM_CONFIRM_QUIT 1152
#define WM_FINISH 1153

/* A control's default action (a screen reader's or the keyboard's press),
   posted to the window that owns the page: wParam is the identifier. */
#define WM_SKIN_ACTIVATE 1154
