#include "host/shell/splash.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

namespace orv::shell {

namespace {
const QColor kNoticeColour(200, 200, 200);
const QColor kTextColour(70, 70, 70);
}  // namespace

CSplashWnd::CSplashWnd(const std::string& programFile, const FileVersion& version, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
      version_(version),
      background_(makeBackground()),
      noticeFont_("Arial", 9),
      productFont_("Arial", 14),
      smallFont_("Arial", 8) {
    setObjectName("splash");
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(kWidth, kHeight);
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    QObject::connect(timer_, &QTimer::timeout, this, [this] { close(); });
    digestComing_ = std::async(std::launch::async, [this, programFile] {
        QString digest = FileDigest(programFile);
        // The window waits for this thread before it goes, so it is still there.
        QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
        return digest;
    });
}

CSplashWnd::~CSplashWnd() {
    if (digestComing_.valid()) digestComing_.wait();
}

bool CSplashWnd::takeDigest(bool wait) const {
    if (!digestComing_.valid()) return true;
    if (!wait && digestComing_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    digest_ = digestComing_.get();
    return true;
}

const QString& CSplashWnd::digest() const {
    takeDigest(true);
    return digest_;
}

void CSplashWnd::ShowSplash(int ms) {
    resize(kWidth, kHeight);
    show();
    raise();
    timer_->start(std::max(ms, 0));
}

QString CSplashWnd::VersionLine(const FileVersion& v) {
    return QStringLiteral("Версия") + QString::asprintf(" %02d.%02d.%04d", v.build, v.minor, v.major);
}

QString CSplashWnd::FileDigest(const std::string& file) {
    QCryptographicHash md5(QCryptographicHash::Md5);
    QFile f(QString::fromStdString(file));
    if (!file.empty() && f.open(QIODevice::ReadOnly)) md5.addData(&f);
    return QString::fromLatin1(md5.result().toHex()).toUpper();
}

QString CSplashWnd::noticeText() const {
    return QStringLiteral("Все права на программу принадлежат её разработчикам.\n"
                          "Копирование и распространение без лицензии запрещено.");
}

QString CSplashWnd::productText() const { return QStringLiteral("Программное обеспечение Corvane ®"); }

QImage CSplashWnd::Render() {
    takeDigest(true);
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintInto(painter, QRect(0, 0, kWidth, kHeight));
    return image;
}

void CSplashWnd::paintEvent(QPaintEvent*) {
    // Drawn off-screen first, then copied at (0, 0).
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter off(&image);
        paintInto(off, rect());
    }
    QPainter painter(this);
    painter.drawImage(0, 0, image);
}

void CSplashWnd::fit(QFont& font, const QString& text, double width) {
    // The widest line of the text must fit the column.
    for (;;) {
        ++measures_;
        const QFontMetricsF metrics(font);
        double widest = 0;
        for (const QString& line : text.split('\n')) widest = std::max(widest, metrics.horizontalAdvance(line));
        if (widest <= width || font.pointSize() <= 1) return;
        font.setPointSize(font.pointSize() - 1);
    }
}

void CSplashWnd::paintInto(QPainter& painter, const QRect& client) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double W = client.width();
    const double H = client.height();
    const double T = client.top();
    painter.drawImage(QPointF(0, 0), background_, QRectF(0, 0, W, H));

    const double x = W / 2.65;
    const double w = W - W / 2.65;
    const QString notice = noticeText();
    const QString product = productText();
    if (!noticeFitted_) {
        fit(noticeFont_, notice, w);
        noticeFitted_ = true;
    }
    if (!productFitted_) {
        fit(productFont_, product, w);
        productFitted_ = true;
    }

    painter.setPen(kNoticeColour);
    painter.setFont(noticeFont_);
    painter.drawText(QRectF(x, H - H / 5.9, w, H / 6), Qt::AlignLeft | Qt::AlignBottom, notice);

    painter.setPen(kTextColour);
    painter.setFont(productFont_);
    painter.drawText(QRectF(x, T + H / 1.8, w, H / 7.5), Qt::AlignLeft | Qt::AlignVCenter, product);

    painter.setFont(smallFont_);
    if (takeDigest(false))
        painter.drawText(QRectF(x, T + H / 1.8 + H / 7.5, w, H / 7.5), Qt::AlignLeft | Qt::AlignVCenter,
                         (QStringLiteral("MD5 ") + digest_).toLower());
    painter.drawText(QRectF(x, T + H / 3.8, w, H / 3.8), Qt::AlignLeft | Qt::AlignBottom, versionLine());
}

QImage CSplashWnd::makeBackground() const {
    // The splash picture: a dark band on the left with a trace of a measured
    // signal, a light field for the texts and a dark strip for the notice.
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient field(0, 0, kWidth, kHeight);
    field.setColorAt(0, QColor(236, 240, 245));
    field.setColorAt(1, QColor(212, 220, 230));
    p.fillRect(image.rect(), field);

    const double band = kWidth / 2.65 - 20;
    QLinearGradient dark(0, 0, 0, kHeight);
    dark.setColorAt(0, QColor(24, 44, 74));
    dark.setColorAt(1, QColor(10, 22, 40));
    p.fillRect(QRectF(0, 0, band, kHeight), dark);

    QPainterPath trace;
    for (int i = 0; i <= int(band) - 30; ++i) {
        const double t = i / (band - 30);
        const double y = kHeight * 0.45 - 38 * std::sin(t * 6.283 * 2.5) * std::exp(-1.6 * t);
        if (i == 0) trace.moveTo(15 + i, y);
        else trace.lineTo(15 + i, y);
    }
    p.setPen(QPen(QColor(90, 200, 255), 2.2));
    p.drawPath(trace);
    p.setPen(QPen(QColor(90, 200, 255, 70), 1));
    for (int gx = 15; gx < band - 10; gx += 24) p.drawLine(QPointF(gx, 40), QPointF(gx, kHeight * 0.75));
    for (double gy = 40; gy < kHeight * 0.75; gy += 24) p.drawLine(QPointF(15, gy), QPointF(band - 15, gy));

    p.setPen(QColor(230, 236, 245));
    QFont mark("Arial", 22, QFont::Bold);
    mark.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    p.setFont(mark);
    p.drawText(QRectF(0, kHeight * 0.76, band, 40), Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("CORVANE"));

    p.fillRect(QRectF(band, kHeight - kHeight / 5.9 - 6, kWidth - band, kHeight / 5.9 + 6), QColor(40, 52, 70));
    p.fillRect(QRectF(band, 0, 4, kHeight), QColor(90, 200, 255));
    return image;
}

}  // namespace orv::shell
