#pragma once
// The status bar's progress indicator: a progress bar and a text element with
// a remembered base text. While a range is set, the text shows how far the
// bar has come ("42.0 | " before the base text).

#include <QString>

class QLabel;
class QProgressBar;
class QStatusBar;

namespace orv::shell {

class ProgressIndicator {
public:
    ProgressIndicator();
    ~ProgressIndicator();
    ProgressIndicator(const ProgressIndicator&) = delete;
    ProgressIndicator& operator=(const ProgressIndicator&) = delete;

    // Makes the two elements and adds them to the status bar (not owned; the
    // bar owns the elements from then on): the progress element labelled
    // "Прогресс бар", the text element with an empty label.
    void Attach(QStatusBar* statusBar);
    QProgressBar* progressBar() const { return progress_; }
    QLabel* textElement() const { return text_; }
    QStatusBar* statusBar() const { return statusBar_; }

    // Shows or hides the progress element.
    void SetVisible(bool visible);
    // Unless temporary, text becomes the remembered text; the text element shows it.
    void SetText(const QString& text, bool redraw, bool temporary);
    // The element's range; the text then shows the percentage (0 while the range is empty).
    void SetRange(int low, int high);
    // Moves the bar to pos (kept inside the range) and refreshes the text.
    void SetPos(int pos);
    // One step forward.
    void Step(int by = 1);

    int position() const { return position_; }
    int range() const { return range_; }
    const QString& rememberedText() const { return remembered_; }
    // What the text element shows.
    QString shownText() const;

private:
    void RefreshText();

    QProgressBar* progress_ = nullptr;
    QLabel* text_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    int low_ = 0;
    int position_ = 0;
    QString remembered_;
    int range_ = 0;
};

}  // namespace orv::shell
