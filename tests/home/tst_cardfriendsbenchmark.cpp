/*
 * Times how CardFriendsCustomController::sortDataArray sections 5,000 generated buddies.
 * initTestCase builds the list, warms the transliterator and logs one single pass before any
 * benchmark runs. sections5000 then repeats the sort under QBENCHMARK and checks that the groups
 * together hold as many entries as the input.
 */
#include "home/CardFriendsCustomController.h"
#include "platform/text/Pinyin.h"

#include <QElapsedTimer>
#include <QTest>

// Sectioning 5,000 buddies with Chinese nicknames, as the chooser does off the UI thread.
// Reported, not asserted.
class TestCardFriendsBenchmark : public QObject {
    Q_OBJECT

    QList<CardFriendsCustomController::CardFriend> friends;

private Q_SLOTS:
    void initTestCase()
    {
        const QString surnames = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈");
        const QString given = QStringLiteral("伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英华建国志红玉梅飞鹏辉海燕晨雪");
        for (int i = 0; i < 5000; ++i) {
            // The surname cycles with i, while the two given characters come from i/7 and i/3+i,
            // so names repeat in mixed combinations. For example, i=10 takes surname 10, given 1
            // and given 13.
            const QString nickname = QString(surnames.at(i % surnames.size())) + given.at((i / 7) % given.size())
                                     + given.at((i / 3 + i) % given.size());
            // Usernames are "1390" plus i padded to seven digits; i=42 gives 13900000042.
            friends.append({QStringLiteral("1390%1").arg(i, 7, 10, QLatin1Char('0')), nickname});
        }
        // The app makes the transliterator at launch.
        Pinyin::warmUp();
        QElapsedTimer first;
        first.start();
        // Timed once, outside QBENCHMARK, so the log shows the cold cost apart from the repeated
        // runs measured below.
        CardFriendsCustomController::sortDataArray(friends);
        qInfo("first pass (syllables not yet remembered): %lld ms", static_cast<long long>(first.elapsed()));
    }

    void sections5000()
    {
        QList<QStringList> groups;
        QBENCHMARK {
            groups = CardFriendsCustomController::sortDataArray(friends);
        }
        qsizetype listed = 0;
        for (const QStringList &group : groups)
            listed += group.size();
        QCOMPARE(listed, friends.size());
    }
};

QTEST_MAIN(TestCardFriendsBenchmark)
#include "tst_cardfriendsbenchmark.moc"
