// The PTZ number pickers of a live view's PTZ menu: a preset to store, a
// preset to go to and a tour to run, each a number from 1 to 256.
#pragma once

#include <shell/basedialog.h>

class QIvoraCombobox;

namespace UI {

class QSavePresetDialog : public QBaseDialog
{
    Q_OBJECT

public:
    static constexpr int kNumberCount = 256;

    explicit QSavePresetDialog(QWidget *parent = nullptr);
    ~QSavePresetDialog() override;

    // The chosen number's text, set on confirming; empty otherwise.
    QString number() const { return m_number; }
    // Never filled: the devices take presets by number only.
    QString name() const { return m_name; }

    QIvoraCombobox *numberBox() const { return m_numberBox; }

public slots:
    void slotClickedBtnClose();
    void slotClickedBtnOk();
    void slotClickedBtnCancel();

protected:
    void initTitle() override;
    void initBody() override;
    void initButtons() override;

    // For the Go dialogs: their title and confirm text.
    void setTexts(const QString &title, const QString &confirm);

private:
    QIvoraLabel *m_numberLabel = nullptr;
    QIvoraCombobox *m_numberBox = nullptr;
    QString m_number;
    QString m_name;
};

class QGoPresetDialog : public QSavePresetDialog
{
    Q_OBJECT

public:
    explicit QGoPresetDialog(QWidget *parent = nullptr);
};

class QGoTourDialog : public QSavePresetDialog
{
    Q_OBJECT

public:
    explicit QGoTourDialog(QWidget *parent = nullptr);
};

} // namespace UI
