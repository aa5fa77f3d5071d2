// The kit's standard controls, made by type number and dressed from the
// skin the shell set for the kit (UI::currentSkin, read afresh on every
// call), so every window gets the same look for the same kind of control.
// Each widget is created with the given parent and belongs to it; the
// separator lines have none. Out-of-range types give null and create
// nothing; a skin entry that is missing leaves that picture or colour unset.
#pragma once

#include <QColor>
#include <QString>

class QFrame;
class QIvoraButton;
class QIvoraCheckBox;
class QIvoraCombobox;
class QIvoraLineEdit;
class QIvoraRadioBox;
class QIvoraSearch;
class QLoaddingDlg;
class QWidget;

// Image kinds of createButton.
enum FactoryImageKind { kImageIcon = 0, kImagePixmap = 1, kImageButton = 2 };

// Types 0 to 8; width and height fix the size only when both are 0 or
// more. Types 1 to 4 show the text; types 1 and 2 show no image. flags are
// extra QIvoraButton flags.
QIvoraButton *createButton(int type, int width, int height, QString text, quint32 imageId,
                           int imageKind, QWidget *parent, int flags = 0);
// Types 0 to 2 (1 has a label of text in define colour colorId).
QIvoraCheckBox *createCheckBox(int type, const QString &text, quint16 colorId, QWidget *parent);
QIvoraCheckBox *createCheckBoxWithColor(int type, const QString &text, const QColor &color,
                                        QWidget *parent);
// Type 0 to 6 picks the closed face's colours, subtype 0 to 4 the list's.
QIvoraCombobox *createComboBox(int type, int subtype, QWidget *parent);
// Types 0 to 4; text becomes the placeholder; attributes are extra
// eLineEditAttribute flags.
QIvoraLineEdit *createLineEdit(int type, const QString &text, QWidget *parent,
                               int attributes = 0);
// Types 0 and 1 (1 has a label).
QIvoraRadioBox *createRadioBox(int type, const QString &text, QWidget *parent);
// Types 0 and 1; text becomes the placeholder of its field.
QIvoraSearch *createSearchWidget(int type, const QString &text, QWidget *parent);
// One-pixel separator lines without a parent.
QFrame *createHLine(const QColor &color, int lineWidth);
QFrame *createVLine(const QColor &color, int lineWidth);
// Modal, close button hidden, not yet shown; owned by the caller alone
// (a close hides it).
QLoaddingDlg *createLoadingDialog(const QString &text, QWidget *parent);
// A random UUID in braces.
QString createUuidString();
// Sleeps in 10 ms steps (ms / 10 of them), letting the application process
// its pending events after each; queued signals and timers run meanwhile.
// Below 10 ms it returns at once.
void waitWithEvents(qint64 ms);
