// A program that works on a sheet and is then killed: started by tst_keeping, it lays out the
// pictures of a folder through "一覧表示決定", moves and captions a cell, waits until the recovery
// file holds that sheet, prints the sheet and "ready", and waits to be killed.
//
//   keeping_child <program folder> <pictures folder> <data folder>
#include "app/composition.h"
#include "core/context.h"
#include "core/form1.h"
#include "core/forms.h"
#include "keeping/commands.h"
#include "keeping/keeper.h"
#include "keeping/sheetfile.h"
#include "platform/fonts.h"
#include "sheet/form2.h"

#include <QApplication>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <cstdio>

namespace {

class AnswerOk final : public kumi::Ui {
public:
    kumi::Answer message(const QString&, const QString&, kumi::Buttons) override
    {
        return kumi::Answer::Ok;
    }
    QString browseForFolder(const QString&) override { return {}; }
    void runModal(QWidget*) override {}
    void clearClipboard() override {}
    void putClipboardImage(const QImage&) override {}
    QImage clipboardImage() override { return {}; }
    void endProgram() override {}
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 4) return 2;
    kumi::useJapaneseFaces();
    AnswerOk ui;
    const QString programFolder = QString::fromLocal8Bit(argv[1]);
    kumi::Context ctx(ui, kumi::Display{1024, 768, 15.0, 15.0}, programFolder, programFolder);
    kumi::composeProgram(ctx);
    kumi::Form1* f1 = ctx.forms().form1();
    f1->show();
    kumi::startRecovery(ctx, QString::fromLocal8Bit(argv[3]));

    f1->m11->item(1)->trigger();  // captions: file names
    f1->Dir1->setPath(QString::fromLocal8Bit(argv[2]));
    for (int i = 0; i < f1->File1->entryCount(); ++i) f1->File1->setEntrySelected(i, true);
    QTest::mouseClick(f1->Command7, Qt::LeftButton);
    kumi::Form2* f2 = ctx.forms().form2();
    QTest::mouseDClick(f2->Imagex(2), Qt::LeftButton);
    QTest::mouseClick(f1->Command4, Qt::LeftButton);
    QTest::mouseDClick(f2->Labelx(2), Qt::LeftButton);
    f2->Text1->setText(QStringLiteral("途中"));
    QTest::keyClick(f2->Text1, Qt::Key_Return);

    // Ready once the recovery file holds the sheet as it stands.
    const QString recovery = ctx.services.keeper->recoveryPath();
    const QByteArray sheet = kumi::sheetToJson(kumi::takeSnapshot(ctx));
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QFile f(recovery);
        if (!f.open(QIODevice::ReadOnly) || f.readAll() != sheet) return;
        poll.stop();
        std::fwrite(sheet.constData(), 1, size_t(sheet.size()), stdout);
        std::printf("\nready\n");
        std::fflush(stdout);
    });
    poll.start(20);
    return app.exec();
}
