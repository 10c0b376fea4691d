#pragma once

#include <QString>

// Turns one chat message into the rich text of one entry of the chat list:
// the sender line, the time line and the text line. Pure: the caller hands in
// the (translated) formats and the DPI scale.
//
// Every text that comes from another person (names, time, message text) is
// HTML-escaped first, so markup in it shows as typed; emoticon codes
// ("[em_12]") are turned into images after the escaping.
class ChatMessageHtml
{
public:
    struct Formats
    {
        // %1 sender, %2 addressee, %3 font size (both places).
        QString sender;
        // %1 time, %2 font size.
        QString time;
        // %1 text, %2 font size.
        QString text;
    };

    struct Entry
    {
        QString nickname;
        QString addressee;
        QString inputtime;
        QString title;
        // Not empty when the title is cut: said in grey below what is shown.
        QString cutMark = QString();
    };

    // The source formats (also the keys of their translations).
    static constexpr char kSenderFormat[]
        = "<font style=\"font-size:%3px\">%1 said to <font style=\"font-size:%3px\" "
          "color=\"#3D95FF\">%2</font></font>";
    static constexpr char kTimeFormat[]
        = "<font style=\"font-size:%2px\" color=\"#999999\">%1</font>";
    static constexpr char kTextFormat[]
        = "<font style=\"font-size:%2px\" color=\"white\">%1</font>";

    // Longer texts are shown cut: laying a longer one out holds the window up
    // (a message of one 4 MiB word took seconds).
    static constexpr int kMaxTextChars = 2000;
    static constexpr int kMaxNameChars = 100;

    static constexpr int kNameFontPx = 14;
    static constexpr int kTimeFontPx = 12;
    static constexpr int kTextFontPx = 14;

    static Formats sourceFormats();

    static QString build(const Entry &entry, double scale, const Formats &formats);

    // The message text as it goes into the text line: escaped, emoticons
    // replaced (line feeds stay; build turns them into breaks).
    static QString textHtml(const QString &text);

    // The image the entry refers to for an emoticon ("../Resources/emotions/3.gif")
    // as a resource path of our own emoticon set (":/Resources/emotions/3.png");
    // empty for any other address.
    static QString emoticonResource(const QString &source);

    // The first maxChars characters of text, never half a surrogate pair; the
    // whole text when it is no longer. `cut` says which.
    static QString shownPart(const QString &text, int maxChars, bool *cut = nullptr);

    // A font size in pixels at a scale: floor(size × scale).
    static int scaledPx(int size, double scale);
};
