#include "platform/messagebox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

namespace kumi {

namespace {

const QString kOk = QStringLiteral("OK");
const QString kCancel = QStringLiteral("キャンセル");

// The screen the box comes up on: the one of the window in front, else the primary one.
const QScreen* boxScreen()
{
    if (const QWidget* active = QApplication::activeWindow()) return active->screen();
    return QGuiApplication::primaryScreen();
}

QRect freeArea(const QScreen* screen)
{
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// The room the text takes, wrapped at half the screen's width as a message box wraps it.
QSize textExtent(const QString& text, const QScreen* screen, int flags)
{
    const QRect area = freeArea(screen);
    const QFontMetrics metrics(QApplication::font("QLabel"));
    return metrics
        .boundingRect(QRect(0, 0, std::max(200, area.width() / 2), 1 << 20),
                      flags | Qt::TextExpandTabs, text)
        .size();
}

}  // namespace

bool messageTooTall(const QString& text, const QScreen* screen)
{
    return textExtent(text, screen, Qt::TextWordWrap).height() > freeArea(screen).height() / 2;
}

ScrollingMessageBox::ScrollingMessageBox(const QString& text, const QString& title, Buttons buttons,
                                         const QScreen* screen)
    : answer_(buttons == Buttons::OkCancel ? Answer::Cancel : Answer::Ok)
{
    setObjectName(QStringLiteral("ScrollingMessageBox"));
    setWindowTitle(title);
    setModal(true);

    label = new QLabel(text);
    label->setObjectName(QStringLiteral("messageText"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setContentsMargins(4, 2, 4, 2);
    area = new QScrollArea;
    area->setObjectName(QStringLiteral("messageArea"));
    area->setWidget(label);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    okButton = new QPushButton(kOk);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setDefault(true);
    okButton->setAutoDefault(true);
    connect(okButton, &QPushButton::clicked, this, [this] {
        answer_ = Answer::Ok;
        accept();
    });
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(okButton);
    if (buttons == Buttons::OkCancel) {
        cancelButton = new QPushButton(kCancel);
        cancelButton->setObjectName(QStringLiteral("cancelButton"));
        cancelButton->setAutoDefault(false);
        connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
        row->addWidget(cancelButton);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(area, 1);
    layout->addLayout(row);

    // As wide as the text wants up to half the screen, as tall as half the screen: the rest
    // scrolls.
    const QRect free = freeArea(screen);
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int wanted = textExtent(text, screen, 0).width() + bar + 16;
    area->setMinimumWidth(std::clamp(wanted, 200, std::max(200, free.width() / 2)));
    area->setFixedHeight(free.height() / 2);
    okButton->setFocus();
}

Answer showMessageBox(const QString& text, const QString& title, Buttons buttons)
{
    const QString shownTitle = title.isEmpty() ? kProgramName : title;
    const QScreen* screen = boxScreen();
    if (messageTooTall(text, screen)) {
        ScrollingMessageBox box(text, shownTitle, buttons, screen);
        box.exec();
        return box.answer();
    }
    QMessageBox box;
    box.setWindowTitle(shownTitle);
    box.setText(text);
    box.setTextFormat(Qt::PlainText);
    QPushButton* ok = box.addButton(kOk, QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    if (buttons == Buttons::OkCancel) {
        QPushButton* cancel = box.addButton(kCancel, QMessageBox::RejectRole);
        box.setEscapeButton(cancel);
    } else {
        box.setEscapeButton(ok);
    }
    box.exec();
    return box.clickedButton() == ok ? Answer::Ok : Answer::Cancel;
}

}  // namespace kumi
