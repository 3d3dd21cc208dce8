#pragma once
// The start-up picture: a borderless, topmost window of 600 x 290 pixels with
// the splash picture, a notice, the product line, the MD5 of the program file
// and the version as a date. It closes itself after the time it was shown for,
// or when the main frame is shown.

#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>

#include <future>

#include "host/shell/shellservices.h"

class QTimer;

namespace orv::shell {

class CSplashWnd : public QWidget {
public:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 290;

    CSplashWnd(const std::string& programFile, const FileVersion& version, QWidget* parent = nullptr);
    ~CSplashWnd() override;

    // Shows the window at the top of the z-order and closes it after ms.
    void ShowSplash(int ms);

    // "Версия" followed by " %02d.%02d.%04d" of the third, second and first version numbers.
    static QString VersionLine(const FileVersion& version);
    // The upper-case MD5 of the file's bytes (of no bytes when it cannot be read).
    static QString FileDigest(const std::string& file);

    // The digest is computed on a thread of its own while the program starts
    // (the program file is large); the window shows it once it is there.
    const QString& digest() const;
    QString versionLine() const { return VersionLine(version_); }
    QString noticeText() const;
    QString productText() const;
    // Point sizes the fitting arrived at (after the first paint).
    int noticePointSize() const { return noticeFont_.pointSize(); }
    int productPointSize() const { return productFont_.pointSize(); }
    // How often the texts were measured.
    int measureCount() const { return measures_; }

    // Paints the window into an image of its size.
    QImage Render();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void paintInto(QPainter& painter, const QRect& client);
    // Takes the digest when it is computed (waiting for it with wait); false while it is not.
    bool takeDigest(bool wait) const;
    void fit(QFont& font, const QString& text, double width);
    QImage makeBackground() const;

    FileVersion version_;
    mutable std::future<QString> digestComing_;
    mutable QString digest_;
    QImage background_;
    QFont noticeFont_;
    QFont productFont_;
    QFont smallFont_;
    bool noticeFitted_ = false;
    bool productFitted_ = false;
    int measures_ = 0;
    QTimer* timer_ = nullptr;
};

}  // namespace orv::shell
