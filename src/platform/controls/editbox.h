#pragma once

#include <QLineEdit>

namespace kumi {

// A one-line text box that reports Escape (the edit given up) as `cancelled` instead of passing
// the key on to the window.
class EditBox : public QLineEdit {
    Q_OBJECT
public:
    explicit EditBox(QWidget* parent = nullptr) : QLineEdit(parent) {}

signals:
    void cancelled();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace kumi
