// The ids the program asks the skin for, named once. Each id is the row (or
// index) of one of the skin's tables: the define colours of skinpalette.h,
// the text colours of skincolors.cpp, the fonts of skinfonts.cpp, the sizes
// and line infos of skintables.cpp and the picture rows of skinrows.h.
// Names say what the entry is in the palette or which control the skin
// holds it for; several windows may share one.
#pragma once

#include <QtGlobal>

namespace GUI_SKIN {

// Define colours, the palette (get_define_color).
enum DefineColorId : quint16 {
    kColorAccent = 0,
    kColorAccentVeil = 1,
    kColorSelection = 2,  // selected rows, pressed faces, highlights
    kColorSelectionDim = 3,
    kColorRaised = 4,  // menus
    kColorRaisedVeil30 = 5,
    kColorRaisedVeil40 = 6,
    kColorTextDim = 7,
    kColorText = 8,
    kColorPanel = 9,  // the panels' and bars' ground
    kColorGround = 10,  // trees, tab bar, side panel
    kColorDeep = 11,
    kColorDeepVeil = 12,
    kColorAlarm = 13,
    kColorGood = 14,
    kColorBright = 15,  // white text
    kColorBrightVeil = 16,
    kColorLine = 17,  // black edges and separators
    kColorShadow = 18,
};

// Text colours (get_skin_text_color).
enum TextColorId : quint16 {
    kTextTab = 0,
    kTextTabHighlighted = 1,
    kTextFieldCaption = 2,  // the user-name dialog's captions, the backup tab's export note
    kTextSection = 6,  // the side panel's section titles
    kTextSectionHover = 7,
    kTextSectionSelected = 8,
    kTextSectionCount = 9,
    kTextRow = 10,  // rows of the trees and tables
    kTextRowSelected = 11,
    kTextRowDisabled = 12,
    kTextSchedule = 15,  // the event schedule grid
    kTextEditDisabled = 18,  // the setup pages' line edits: disabled, focused, normal
    kTextEditFocus = 19,
    kTextEditNormal = 20,  // also the backup tab's import note
    kTextWait = 31,  // the wait dialog's message
    kTextTableCell = 21,  // the flat tables' cells: normal, second, selected, fourth
    kTextTableCellSecond = 22,
    kTextTableCellSelected = 23,
    kTextTableCellFourth = 24,
    kTextCaption = 26,  // the setup dialogs' captions and check boxes
    kTextCaptionValue = 27,  // a value beside its caption
    kTextUpgradeDone = 29,  // the firmware upgrade table's outcome
    kTextUpgradeFailed = 30,
    kTextTableLink = 32,  // the flat tables' link texts
    kTextMessage = 28,  // the colour message box's text
};

// Fonts (get_font).
enum FontId : quint16 {
    kFontUserLevel = 1,  // the user-level list
    kFontTimelineDate = 12,  // the time line's date, hour and minute labels
    kFontTimelineMajor = 13,
    kFontTimelineMinor = 14,
    kFontPlaybackStep = 17,  // the playback panel's step label
    kFontStrongCaption = 4,  // semi-bold captions: the address range, the user name
    kFontTab = 6,
    kFontContextMenu = 10,
    kFontTableRow = 11,  // rows of the setup device, right and event tables
    kFontBackupButton = 15,
    kFontCell = 18,  // rows of the trees and tables
    kFontSmall = 19,  // counts and summaries
    kFontDialogTitle = 20,  // the setup pop-up dialogs' titles
    kFontBody = 21,  // section titles, menus, the wait dialog
    kFontSetupTab = 22,  // the setup window's tab bar and tab strips
    kFontSetupTitle = 23,
    kFontCalendarTitle = 26,  // the playback calendar's month
    kFontMapHint = 31,  // the add-map dialog's drop hint
    kFontColumnHeader = 33,
    kFontConnectionCaption = 35,  // the manual registration's connection rows, the emergency record title, the about texts
    kFontSchedule = 36,  // the event schedule grid, the record rows' zoom label
    kFontSetupCell = 37,  // the setup tables' cells, the playback record rows
    kFontSubText = 38,  // the layout buttons' sub texts, the playback legend
    kFontGroupTitle = 40,  // the preference groups' titles, the record rows' header
};

// Coordinate sizes (get_coordinate_size).
enum SizeId : quint16 {
    kSizeWindowWidth = 0,  // the main window's default size
    kSizeWindowHeight = 1,
    kSizeTitleBarHeight = 2,
    kSizeTabHeight = 3,
    kSizeBottomBar = 4,  // the info panels' bottom bar
    kSizeStripSpacing = 5,  // the playback panel's control strip
    kSizePageNumWidth = 6,  // the page number widget
    kSizePageNumHeight = 7,
    kSizeAboutWidth = 8,  // the about dialog
    kSizeAboutHeight = 9,
    kSizeSidePanelWidth = 10,
    kSizeSearchHeight = 11,
    kSizeSectionHeader = 12,
    kSizeSectionIconMargin = 16,
    kSizeSectionButtonLeft = 17,
    kSizeSectionButtonRight = 18,
    kSizeSectionLabelSpacing = 19,
    kSizeSideRowHeight = 20,  // the side trees' rows
    kSizeSideIndent = 21,
    kSizeSideIconGap = 24,
    kSizeSideTextGap = 25,
    kSizeSliderInset = 26,
    kSizeScrollBarExtent = 30,  // the thickness of the lists' scroll bars
    kSizeSideBottom = 28,
    kSizeSetupWidth = 31,  // the setup window
    kSizeSetupHeight = 32,
    kSizeDiscoveryWidth = 33,  // the device search dialog
    kSizeDiscoveryHeight = 34,
    kSizeSetupTab = 35,  // a tab of the setup window's tab bar
    kSizeManualRegisterWidth = 38,
    kSizeManualRegisterHeight = 39,
    kSizeQuickViewWidth = 40,
    kSizeQuickViewHeight = 41,
    kSizeAssignIpWidth = 42,
    kSizeAssignIpHeight = 43,
    kSizeFwUpgradeWidth = 44,
    kSizeFwUpgradeHeight = 45,
    kSizeAddGroupWidth = 46,
    kSizeAddGroupHeight = 47,
    kSizeAddUserWidth = 48,
    kSizeAddUserHeight = 49,
    kSizeSetupTitleBar = 50,
    kSizeDialogTitleBar = 51,  // the setup pop-up dialogs' title bar
    kSizeAddDeviceWidth = 53,  // the add-device dialog; the login question is shorter
    kSizeAddDeviceHeight = 54,
};

// Line infos (get_skin_line_info).
enum LineId : quint16 {
    kLineGhost = 0,  // the dragged tab's outline
    kLineGrid = 1,
    kLineBorder = 2,
    kLineSeparator = 3,
    kLineTabStrip = 4,  // a tab dialog's strip
};

// Button images (get_button_image).
enum ButtonImageId : quint32 {
    kButtonTab = 0,
    kButtonSetupTab = 1,
    kButtonExit = 2,
    kButtonMinimize = 3,  // the main title bar's window buttons
    kButtonMaximize = 4,
    kButtonRestore = 5,
    kButtonFlip = 6,
    kButtonSystemMenu = 7,  // the title bar's system menu
    kButtonTabClose = 8,
    kButtonMic = 9,  // the control strips' microphone and speaker, on and muted
    kButtonMicMuted = 10,
    kButtonSpeaker = 11,
    kButtonSpeakerMuted = 12,
    kButtonSnapshot = 13,
    kButtonEventSpot = 15,
    kButtonLayout = 16,
    kButtonFullScreen = 17,
    kButtonDisconnectAll = 18,
    kButtonPagePrevious = 19,  // the page navigator's arrows
    kButtonPageNext = 20,
    kButtonSideSearch = 21,
    kButtonAdd = 22,
    kButtonScrollDown = 31,
    kButtonScrollUp = 32,
    kButtonScrollLeft = 33,  // the artwork's arrow points left
    kButtonScrollRight = 34,
    kButtonScrollGroove = 35,
    kButtonScrollSlider = 36,
    kButtonTreeClosed = 37,  // a tree branch's arrow
    kButtonTreeOpen = 40,
    kButtonDropArrow = 43,
    kButtonDropArrowOpen = 44,
    kButtonPlaybackSearch = 46,  // the playback function bar
    kButtonPlaybackExport = 47,
    kButtonPlaybackThumbnail = 48,
    kButtonPlaybackBookmark = 49,
    kButtonTimelineHandle = 53,  // the playback time range slider's handle
    kButtonExportStatus = 54,
    kButtonMoveFirst = 56,  // the playback transport
    kButtonFastRewind = 57,
    kButtonPlay = 58,
    kButtonPause = 59,
    kButtonFastForward = 60,
    kButtonMoveLast = 61,
    kButtonSpeedHandle = 62,  // the playback speed slider's handle
    kButtonStepBackward = 63,  // the playback step bar
    kButtonStepChange = 64,
    kButtonStepForward = 65,
    kButtonLogin = 67,  // the program login's button
    kButtonPopup = 68,  // a setup dialog's text button
    kButtonNext = 69,
    kButtonPrevious = 70,
    kButtonSetupModify = 71,  // the setup pages' menu buttons
    kButtonSetupAdd = 72,
    kButtonSetupSearch = 73,
    kButtonSetupDelete = 74,
    kButtonLayoutFour = 75,  // the layout dialog's layouts: 2 x 2, 3 x 3, the larger grids
    kButtonLayoutNine = 76,
    kButtonLayoutGrid = 77,
    kButtonLayoutList = 77,  // the layout dialog's list icon
    kButtonMore = 78,
    kButtonCheckOff = 79,
    kButtonCheckOn = 80,
    kButtonCalendar = 81,  // the date field's calendar button
    kButtonClipRefresh = 82,  // the clip export's refresh
    kButtonTimeUp = 84,  // the time field's spin buttons
    kButtonTimeDown = 85,
    kButtonDiscovery = 86,
    kButtonDiscoveryStop = 87,  // the device tree's search button while it runs
    kButtonCalendarPrevious = 90,  // the playback calendar's month steps
    kButtonCalendarNext = 91,
    kButtonFolder = 94,  // the event sound's folder and play buttons
    kButtonSound = 95,
    kButtonLayoutMerge = 96,
    kButtonLayoutUnmerge = 97,
    kButtonLayoutSave = 98,
    kButtonLayoutCancel = 99,
    kButtonListToList = 100,  // moves rows between two lists
    kButtonSearch = 101,
    kButtonSetupLoad = 103,
    kButtonSetupSchedule = 104,
    kButtonMapZoomScale = 106,  // between the map's zoom buttons
    kButtonTextButtonFace = 108,  // the plain text buttons' selected face
    kButtonCheckOnAlt = 109,  // the third kind of check box, checked
    kButtonRadioOff = 110,
    kButtonRadioOn = 111,
    kButtonEdit = 126,
    kButtonExport = 127,
    kButtonRefresh = 128,
    kButtonEventSearch = 129,  // the event kind page's search
    kButtonMapSideToggle = 131,  // the map window's bottom bar
    kButtonMapAccessMode = 132,
    kButtonMapMaximize = 134,  // the map window's title bar
    kButtonMapRestore = 135,
    kButtonPanelClose = 136,  // also the quick view's
    kButtonMapEditOff = 137,
    kButtonMapEditOn = 138,
    kButtonLayoutCustomFirst = 139,  // the layout dialog's nine custom layouts, 139 to 147
    kButtonLayoutCustomLast = 147,
};

// Icon images (get_icon_image).
enum IconId : quint16 {
    kIconSetupTabDevices = 0,  // also the group tree's "New Groups" row
    kIconLink = 6,
    kIconListDevice = 6,  // the trees' device rows
    kIconListDeviceWarning = 12,  // also a found device
    kIconListGroup = 14,  // also the decoder file tree's folders
    kIconListMap = 19,
    kIconListRecorder = 24,
    kIconListRecorderRegistered = 25,
    kIconListDecoder = 28,  // a decoder row before its state is known
    kIconListRecorderWarning = 30,
    kIconListFavoriteLayout = 32,
    kIconListFavoriteSession = 34,
    kIconListSequence = 81,
    kIconRecordRecorder = 46,
    kIconListPtz = 53,
    kIconListPtzRecording = 55,
    kIconListPtzWarning = 57,
    kIconSectionEvent = 23,
    kIconSectionFavorite = 24,
    kIconSectionGroup = 25,
    kIconSectionDevice = 26,
    kIconSectionMap = 27,
    kIconSectionDecoder = 28,
    kIconRecord = 47,
    kIconTableSort = 5,  // the flat tables' sort order
    kIconTablePlay = 52,  // a search result's play icon
};

// Pixmap images (get_pixmap_image).
enum PixmapId : quint32 {
    kPixmapTabMove = 0,  // a tab dragged over no tab bar
    kPixmapTabIn = 1,  // a tab dragged over a tab bar
    kPixmapPlayHandle = 4,  // the time line's play position
    kPixmapBackupExport = 2,  // the backup tab's export and import pictures
    kPixmapBackupImport = 3,
    kPixmapBookmarkSaved = 5,
    kPixmapBookmarkNew = 6,
    kPixmapTimelineBar = 7,  // the time line's background bar
    kPixmapExportRange = 9,  // the time line's export range
    kPixmapLoadingFirst = 10,  // the device search's turning frames, 10 to 17
    kPixmapLoadingLast = 17,
    kPixmapSpeedBar = 18,  // the playback speed slider's ground
    kPixmapLoginBanner = 19,
    kPixmapExportDone = 20,  // an export or upgrade row's outcome
    kPixmapExportFailed = 21,
    kPixmapWaitFirst = 23,  // the wait dialog's frames, 23 to 30
    kPixmapListMore = 31,
    kPixmapScheduleOn = 32,  // the event schedule's legend
    kPixmapScheduleOff = 33,
    kPixmapMarkMotion = 61,  // the record rows' event marks
    kPixmapMarkAlarm = 62,
    kPixmapMarkOther = 63,
    kPixmapMarkSensor = 64,
    kPixmapNumberBadge = 72,  // the ground of a decoder channel's number
};

// Static images (get_static_image).
enum StaticImageId : quint16 {
    kStaticListOpen = 3,  // the highlight behind open rows and headers
};

// Text buttons, the looks of buttons, edits and lists (get_text_button_info).
enum TextButtonId : quint32 {
    kTextButtonPlain = 0,
    kTextButtonNarrow = 1,
    kTextButtonEdit = 2,  // line edits
    kTextButtonCheck = 3,  // check boxes
    kTextButtonCombo = 4,  // combo boxes and lists
    kTextButtonGroupList = 5,  // the user's device group dialog needs it
    kTextButtonTab = 7,  // a tab dialog's tabs
    kTextButtonBackup = 8,  // the backup tab's import and export
    kTextButtonTableCombo = 10,  // a combo box inside a table cell
};

// Sounds (get_wav_path).
enum SoundId : quint32 {
    kSoundEvent = 0,
};

} // namespace GUI_SKIN
