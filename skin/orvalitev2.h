// The skin object behind SKIN_Initialize: tables of colours, fonts, line
// styles, sizes, pictures and sounds built once by loadGui and served by id.
//
// No lock: it is built and read on the GUI thread. Copies share the very
// same entries, so only one of them may be unloaded.
#pragma once

#include "skinentry.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <map>

namespace GUI_SKIN {

class OrvaliteV2 : public CSkinEntry
{
public:
    OrvaliteV2();
    OrvaliteV2(const OrvaliteV2 &other) = default;
    OrvaliteV2 &operator=(const OrvaliteV2 &other) = default;
    // Releases the members only; the entries belong to unloadGui.
    virtual ~OrvaliteV2();

    bool loadGui(THEME_COLOR themeColor, THEME_FONT themeFont) override;
    bool isLoad() override;
    // On a loaded skin: releases every entry and deletes the object.
    void unloadGui() override;
    float ratio() override;
    quint64 get_skin_style() override;
    int get_skin_language_id() override;
    int get_coordinate_size(quint16 id) override;
    QFont *get_font(quint16 id) override;
    QColor *get_skin_color(quint16 id) override;
    QColor *get_skin_text_color(quint16 id) override;
    QColor *get_define_color(quint16 id) override;
    _STATICIMG *get_static_image(quint16 id) override;
    BUTTONIMG *get_button_image(quint32 id) override;
    TEXT_BUTTON *get_text_button_info(quint32 id) override;
    LINEINFO *get_skin_line_info(quint16 id) override;
    ICONIMG *get_icon_image(quint16 id) override;
    PIXIMG *get_pixmap_image(quint32 id) override;
    GIFIMG *get_gif_image(quint32 id) override;
    QString get_wav_path(quint32 id) override;
    bool load_display_lib_images(CDizezarUda *surface) override;

    QCursor *get_skin_cursor(quint16 id);

protected:
    void set_default_entry();

    // Builders: one record from a few names and numbers. The folder selector
    // picks the image folder (1 "en", 2 "kr", anything else the root).
    QPixmap *getPixmap(const QString &name, quint32 folder);
    QPixmap *getPixmapToRc(const QString &path);
    BUTTONIMG *getButtonImages(QString name, QString description, QString group,
                               quint32 colorSet, quint32 flags, quint32 folder,
                               QString fifthSuffix, QString disabledSuffix,
                               QString hoverSuffix, QString pressedSuffix,
                               QString normalSuffix);
    // Strip form: four frames, or five with flag 8, side by side.
    BUTTONIMG *getButtonImages(QString name, QString description, QString group,
                               quint32 colorSet, quint32 flags, quint32 folder);
    ICONIMG *getIconImages(QString name, QString description, QString group, quint32 number,
                           QString selectedSuffix, QString disabledSuffix,
                           QString activeSuffix, QString normalSuffix);
    PIXIMG *getPixmapImages(QString name, QString description, QString group,
                            quint32 number, quint32 folder);
    _STATICIMG *getStaticImages(QString firstName, QString thirdName, QString secondName,
                                QString secondText, QString firstText, quint32 number,
                                quint32 folder);
    IMAGEINFO *getImageInfos(QString first, QString second, QString third, QString fourth,
                             QString fifth, quint32 folder);
    TEXT_BUTTON *getTextButtonInfos(quint32 type, QString description, QString group,
                                    quint32 flags);
    LINEINFO *getLineInfos(quint32 type);
    QSize getColorButtonSize(quint32 type);

    // Colour sets; a row entry "define colour n" copies the loaded one.
    BUTTONCOLOR *getButtonColors(quint32 type);
    BUTTONCOLOR *getTextButtonColors(quint32 type);
    BUTTONCOLOR *getTextColors(quint32 type);
    BUTTONCOLOR *getLineButtonColors(quint32 type);

    QFont *createFontByPixcelSize(const QString &family, int size, int weight, bool italic);

private:
    void setLoad(bool loaded);

    bool load_define_color(THEME_COLOR theme);
    bool load_skin_color(THEME_COLOR theme);
    bool load_skin_font(THEME_FONT theme);
    bool load_skin_text_color(THEME_COLOR theme);
    bool load_skin_line_info();
    bool load_static_images();
    bool load_button_images();
    bool load_icon_images();
    bool load_text_buttons();
    bool load_pixmap_images();
    bool load_gif_images();
    bool initWavSound();

    QString imageFolder(quint32 folder) const;
    // The picture tables built over empty pictures and dropped again: the
    // files they ask for, for decodeImagesAhead.
    void dryRunPictureTables();
    void decodeImagesAhead();
    void dropImagesDecodedAhead();

    std::map<quint32, QFont *> m_fonts;
    std::map<quint32, QColor *> m_skinColors;
    std::map<quint32, QColor *> m_textColors;
    std::map<quint32, QColor *> m_defineColors;
    std::map<quint32, QCursor *> m_cursors;
    std::map<quint32, _STATICIMG *> m_staticImages;
    std::map<quint32, BUTTONIMG *> m_buttonImages;
    std::map<quint32, TEXT_BUTTON *> m_textButtons;
    std::map<quint32, ICONIMG *> m_iconImages;
    std::map<quint32, PIXIMG *> m_pixmapImages;
    std::map<quint32, LINEINFO *> m_lineInfos;
    std::map<quint32, GIFIMG *> m_gifImages;
    std::map<quint32, QString> m_sounds;
    qint32 m_languageId = 0;
    QByteArray m_moduleText;
    quint64 m_style = 0;
    QString m_resourcePrefix;
    float m_ratio = 1.0f;
    bool m_loaded = false;
};

} // namespace GUI_SKIN
