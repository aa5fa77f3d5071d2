// The dialogs that name and store favourites: a whole session, one layout
// with its channels, a layout sequence and one step of a sequence. OK checks
// the name against the logged-in user's favourites, then stores what is on
// screen now.
#pragma once

#include <database/records.h>
#include <dialogs/basedialog.h>

class QIvoraCheckBox;

namespace UI {

class QVkSidePanel;

class QAddFavoriteDialog : public QBaseDialog
{
    Q_OBJECT

public:
    QAddFavoriteDialog(QWidget *parent, QVkSidePanel *sidePanel);
    ~QAddFavoriteDialog() override;

    void setFavorite(TySpFavoriteInfo favorite, bool renameOnly);
    void createFavorite();
    void updateFavorite();

    QIvoraLineEdit *nameEdit() const { return m_nameEdit; }
    QIvoraCheckBox *defaultCheck() const { return m_defaultCheck; }

signals:
    void signalCreateFavorite(const QString &key);

public slots:
    void slotClickedBtnOk();
    void slotClickedBtnClose() { close(); }
    void slotClickedBtnCancel() { close(); }

protected:
    void initTitle() override;
    void initBody() override;
    void initButtons() override;

private:
    QVkSidePanel *m_sidePanel;
    TySpFavoriteInfo m_favorite;
    bool m_renameOnly = false;
    bool m_storeRefused = false;
    QIvoraLineEdit *m_nameEdit = nullptr;
    QIvoraCheckBox *m_defaultCheck = nullptr;
};

class QAddLayoutFavoriteDialog : public QBaseDialog
{
    Q_OBJECT

public:
    QAddLayoutFavoriteDialog(QWidget *parent, QVkSidePanel *sidePanel);
    ~QAddLayoutFavoriteDialog() override;

    void setFavorite(TySpFavoriteInfo favorite, bool renameOnly);
    void createFavorite();
    void updateFavorite();

    QIvoraLineEdit *nameEdit() const { return m_nameEdit; }

signals:
    void signalCreateFavorite(const QString &key);

public slots:
    void slotClickedBtnOk();
    void slotClickedBtnClose() { close(); }
    void slotClickedBtnCancel() { close(); }

protected:
    void initTitle() override;
    void initBody() override;
    void initButtons() override;

private:
    QVkSidePanel *m_sidePanel;
    TySpFavoriteInfo m_favorite;
    bool m_renameOnly = false;
    bool m_storeRefused = false;
    QIvoraLineEdit *m_nameEdit = nullptr;
};

class QAddLayoutSequenceFavoriteDialog : public QBaseDialog
{
    Q_OBJECT

public:
    QAddLayoutSequenceFavoriteDialog(QWidget *parent, QVkSidePanel *sidePanel);
    ~QAddLayoutSequenceFavoriteDialog() override;

    void setFavorite(TySpFavoriteInfo favorite, bool renameOnly);
    void createFavorite();
    void updateFavorite();

    QIvoraLineEdit *nameEdit() const { return m_nameEdit; }

signals:
    void signalCreateFavorite(const QString &key);

public slots:
    void slotClickedBtnOk();
    void slotClickedBtnClose() { close(); }
    void slotClickedBtnCancel() { close(); }

protected:
    void initTitle() override;
    void initBody() override;
    void initButtons() override;

private:
    QVkSidePanel *m_sidePanel;
    TySpFavoriteInfo m_favorite;
    bool m_renameOnly = false;
    bool m_storeRefused = false;
    QIvoraLineEdit *m_nameEdit = nullptr;
};

class QAddLayoutSequenceChildeFavoriteDialog : public QBaseDialog
{
    Q_OBJECT

public:
    // sequence: the hub's cached record; it must outlive the dialog.
    QAddLayoutSequenceChildeFavoriteDialog(QWidget *parent, QVkSidePanel *sidePanel,
                                           FAVORITE_STRUCT *sequence);
    ~QAddLayoutSequenceChildeFavoriteDialog() override;

    void setFavorite(TySpFavoriteInfo step, bool renameOnly);
    void createFavorite();
    void updateFavorite();
    void removeSequenceChild();

    // The dwell field's seconds: 5 for an empty field, 0 or no number.
    int dwellSeconds() const;

    QIvoraLineEdit *nameEdit() const { return m_nameEdit; }
    QIvoraLineEdit *dwellEdit() const { return m_dwellEdit; }

signals:
    void signalCreateFavorite(const QString &sequenceKey, int stepIndex);

public slots:
    void slotClickedBtnOk();
    void slotClickedBtnClose() { close(); }
    void slotClickedBtnCancel() { close(); }

protected:
    void initTitle() override;
    void initBody() override;
    void initButtons() override;

private:
    void saveSequence();

    QVkSidePanel *m_sidePanel;
    FAVORITE_STRUCT *m_sequence;
    TySpFavoriteInfo m_favorite;
    bool m_renameOnly = false;
    bool m_storeRefused = false;
    QIvoraLineEdit *m_nameEdit = nullptr;
    QIvoraLineEdit *m_dwellEdit = nullptr;
};

} // namespace UI
