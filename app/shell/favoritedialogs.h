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

// What the four dialogs share: the title, the name row, the record being
// changed (null for a new one), the rename-only switch and OK. An empty
// name keeps the dialog open, and so does a record the hub refused to
// store; otherwise, a duplicate name included, OK closes it as accepted.
class QFavoriteDialogBase : public QStandardDialog
{
    Q_OBJECT

public:
    // favorite: the record to change, null for a new one.
    void setFavorite(TySpFavoriteInfo favorite, bool renameOnly);
    virtual void createFavorite() = 0;
    virtual void updateFavorite() = 0;

    QIvoraLineEdit *nameEdit() const { return m_nameEdit; }

public slots:
    void slotClickedBtnOk() override;

protected:
    QFavoriteDialogBase(QWidget *parent, QVkSidePanel *sidePanel, const QString &title);

    // Runs the title, body and button hooks, then connects OK, cancel,
    // close and the name row's Return; the concrete constructor calls it.
    void build();
    // The name row; a dialog with more rows adds them after it.
    void initBody() override;
    // The loaded record's own fields beyond its name.
    virtual void showFavorite() {}

    // The typed name, trimmed, unless another favourite has it (false).
    bool takeNewName(QString *name);
    // The typed name for the loaded record, unless another favourite has
    // it or nothing is loaded (false).
    bool takeChangedName(QString *name);
    // The layout on screen into layout; false (and the dialog stays open)
    // without a display tab.
    bool captureInto(const QString &name, int dwellSeconds, FAVORITE_LAYOUT &layout);
    // Stores a new record; false (and the dialog stays open) if refused.
    bool addToHub(const TySpFavoriteInfo &favorite);

    QVkSidePanel *m_sidePanel;
    TySpFavoriteInfo m_favorite;
    bool m_renameOnly = false;
    bool m_storeRefused = false;
    QIvoraLineEdit *m_nameEdit = nullptr;

private:
};

class QAddFavoriteDialog : public QFavoriteDialogBase
{
    Q_OBJECT

public:
    QAddFavoriteDialog(QWidget *parent, QVkSidePanel *sidePanel);
    void createFavorite() override;
    void updateFavorite() override;
    QIvoraCheckBox *defaultCheck() const { return m_defaultCheck; }

signals:
    void signalCreateFavorite(const QString &key);

protected:
    void initBody() override;
    void showFavorite() override;

private:
    QIvoraCheckBox *m_defaultCheck = nullptr;
};

class QAddLayoutFavoriteDialog : public QFavoriteDialogBase
{
    Q_OBJECT

public:
    QAddLayoutFavoriteDialog(QWidget *parent, QVkSidePanel *sidePanel);
    void createFavorite() override;
    void updateFavorite() override;

signals:
    void signalCreateFavorite(const QString &key);
};

class QAddLayoutSequenceFavoriteDialog : public QFavoriteDialogBase
{
    Q_OBJECT

public:
    QAddLayoutSequenceFavoriteDialog(QWidget *parent, QVkSidePanel *sidePanel);
    void createFavorite() override;
    void updateFavorite() override;

signals:
    void signalCreateFavorite(const QString &key);
};

class QAddLayoutSequenceChildeFavoriteDialog : public QFavoriteDialogBase
{
    Q_OBJECT

public:
    // sequence: the hub's cached record; it must outlive the dialog.
    QAddLayoutSequenceChildeFavoriteDialog(QWidget *parent, QVkSidePanel *sidePanel,
                                           FAVORITE_STRUCT *sequence);
    void createFavorite() override;
    void updateFavorite() override;
    void removeSequenceChild();

    // The dwell field's seconds: 5 for an empty field, 0 or no number.
    int dwellSeconds() const;
    QIvoraLineEdit *dwellEdit() const { return m_dwellEdit; }

signals:
    void signalCreateFavorite(const QString &sequenceKey, int stepIndex);

protected:
    void initBody() override;
    void showFavorite() override;

private:
    void saveSequence();

    FAVORITE_STRUCT *m_sequence;
    QIvoraLineEdit *m_dwellEdit = nullptr;
};

} // namespace UI
