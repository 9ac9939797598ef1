// The message configurator and the NTRIP server entry dialog: their captions, lists, defaults and
// results, driven as a user would (offscreen).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "MsgInputDialog.h"
#include "ServerInput.h"

namespace {

// Returns the box's item texts in order.
QStringList items(const QComboBox* box) {
    QStringList l;
    for (int i = 0; i < box->count(); ++i) l << box->itemText(i);
    return l;
}

template <class T>
T* child(QWidget* w, const char* name) {
    return w->findChild<T*>(QString::fromLatin1(name));
}

// Each combo box must have its label, item count, first and last items and default. It must have
// no completer, and removeDuplicates must remove nothing, which means no item repeats.
TEST(MsgInputForm, CarriesTheListsAndDefaults) {
    vexacfg::TMsgInputForm form;
    EXPECT_EQ(form.windowTitle(), QLatin1String("Message configurator"));
    struct Case {
        const char* label;
        const char* labelText;
        const char* box;
        int count;
        const char* first;
        const char* last;
        const char* text;
    };
    const Case cases[] = {
        {"Label1", "Message:", "ComboBox1", 68, "??", "CMRPLUSREFDESCRIPTION", "CHNLSTATUS1B"},
        {"Label2", "Interval:", "ComboBox2", 30, "OFF", "120", "OFF"},
        {"Label3", "Port:", "ComboBox3", 4, "PC/NTRIP", "INTERNAL PORT", "PC/NTRIP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        ASSERT_NE(child<QLabel>(&form, c.label), nullptr);
        EXPECT_EQ(child<QLabel>(&form, c.label)->text(), QLatin1String(c.labelText));
        auto* box = child<QComboBox>(&form, c.box);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->count(), c.count);
        EXPECT_EQ(box->itemText(0), QLatin1String(c.first));
        EXPECT_EQ(box->itemText(box->count() - 1), QLatin1String(c.last));
        EXPECT_EQ(box->currentText(), QLatin1String(c.text));
        EXPECT_EQ(box->completer(), nullptr) << "typing does not complete";
        EXPECT_EQ(items(box).removeDuplicates(), 0);
    }
    // Pins the ends of the interval list: OFF and ON CHANGE come first, then values up to 120.
    const QStringList intervals = items(form.ComboBox2);
    EXPECT_EQ(intervals.mid(0, 6), (QStringList{"OFF", "ON CHANGE", "0.1", "0.2", "0.5", "1"}));
    EXPECT_EQ(intervals.mid(24), (QStringList{"20", "30", "40", "50", "60", "120"}));
    EXPECT_EQ(items(form.ComboBox3), (QStringList{"PC/NTRIP", "RADIO", "SLAVE RECEIVER", "INTERNAL PORT"}));
    const QStringList messages = items(form.ComboBox1);
    // The positions of these messages in the list are fixed.
    EXPECT_EQ(messages.indexOf("NMEAGGA"), 15);
    EXPECT_EQ(messages.indexOf("RTCM1"), 38);
    EXPECT_EQ(messages.indexOf("RTCM3_1033"), 62);
}

TEST(MsgInputForm, TypedTextStaysAsTypedAndButtonsGiveTheirResults) {
    struct Case {
        const char* button;
        const char* caption;
        int result;
    };
    // Each button is clicked on a fresh form after partial text has been typed. The text must stay
    // as typed and must not become a new item.
    for (const Case& c : {Case{"Button1", "OK", QDialog::Accepted}, Case{"Button2", "CANCEL", QDialog::Rejected}}) {
        vexacfg::TMsgInputForm form;
        form.show();
        form.ComboBox1->setFocus();
        form.ComboBox1->lineEdit()->clear();
        QTest::keyClicks(form.ComboBox1->lineEdit(), "NMEAG");
        EXPECT_EQ(form.ComboBox1->currentText(), QLatin1String("NMEAG")) << "no completion while typing";
        auto* button = child<QPushButton>(&form, c.button);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QLatin1String(c.caption));
        button->click();
        EXPECT_EQ(form.result(), c.result) << c.button;
        EXPECT_EQ(form.ComboBox1->count(), 68) << "typing adds no item";
    }
}

TEST(ServerInputForm, CaptionsDefaultsAndAMaskedPassword) {
    vexacfg::TServerInputForm form;
    EXPECT_EQ(form.windowTitle(), QLatin1String("Ntrip server settings"));
    const char* captions[] = {"Name:", "Host:", "Port:", "Mountpoint:", "Password:", "Correction:"};
    for (int i = 0; i < 6; ++i) {
        // The labels are named StaticText1 to StaticText6 in caption order.
        auto* label = form.findChild<QLabel*>(QStringLiteral("StaticText%1").arg(i + 1));
        ASSERT_NE(label, nullptr) << i;
        EXPECT_EQ(label->text(), QLatin1String(captions[i]));
    }
    EXPECT_EQ(items(form.ComboBox1), (QStringList{"CMR/CMR+", "RTCM 3.x", "NCT", "RTCM 2.x"}));
    EXPECT_EQ(form.ComboBox1->currentText(), QLatin1String("CMR/CMR+"));
    EXPECT_EQ(form.CheckBox1->text(), QLatin1String("Autoconnect on startup"));
    EXPECT_EQ(form.Edit5->echoMode(), QLineEdit::Password);
    // The RevealPassword action switches the password field between masked and plain each time it
    // toggles.
    auto* reveal = form.findChild<QAction*>(QStringLiteral("RevealPassword"));
    ASSERT_NE(reveal, nullptr);
    reveal->toggle();
    EXPECT_EQ(form.Edit5->echoMode(), QLineEdit::Normal);
    reveal->toggle();
    EXPECT_EQ(form.Edit5->echoMode(), QLineEdit::Password);
}

TEST(ServerInputForm, EnterSavesAndCancelCancels) {
    {
        vexacfg::TServerInputForm form;
        form.show();
        auto* save = child<QPushButton>(&form, "Button1");
        ASSERT_NE(save, nullptr);
        EXPECT_EQ(save->text(), QLatin1String("Save"));
        EXPECT_TRUE(save->isDefault());
        form.Edit2->setFocus();
        QTest::keyClicks(form.Edit2, "caster.example");
        // Return in a line edit triggers the default Save button. The dialog is accepted and the
        // typed host is kept.
        QTest::keyClick(form.Edit2, Qt::Key_Return);
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(form.Edit2->text(), QLatin1String("caster.example"));
    }
    {
        vexacfg::TServerInputForm form;
        form.show();
        auto* cancel = child<QPushButton>(&form, "Button2");
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), QLatin1String("Cancel"));
        cancel->click();
        EXPECT_EQ(form.result(), QDialog::Rejected);
    }
}

}  // namespace
