#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace tav::ui {

// The "Edycja" on/off switch of the tabs: a caption on the left and a painted
// groove with a knob on the right. The tabs enable and disable their fields in
// reaction to changed(), so it fires for every real change of the state,
// including the program's own setChecked() (turning edit mode off on a row
// change must disable the fields the same way a click does).
class ECSwitch : public QWidget {
    Q_OBJECT
public:
    explicit ECSwitch(QWidget* parent = nullptr);
    explicit ECSwitch(const QString& text, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);

    bool isChecked() const { return checked_; }
    // Emits changed() only when the state really changes.
    void setChecked(bool checked);
    void toggle() { setChecked(!checked_); }

    QColor onColor() const { return onColor_; }
    void setOnColor(const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void changed(bool checked);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QSize grooveSize() const;
    QRect grooveRect() const;

    QString text_;
    bool checked_ = false;
    bool pressed_ = false;
    QColor onColor_{0xE0, 0x00, 0x00};
};

} // namespace tav::ui
