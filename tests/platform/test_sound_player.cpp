// The sounds through Qt Multimedia on a machine that may have no audio
// device: every call returns at once and a played sound ends by itself.
#include "platform/sound/QtSoundPlayer.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <unistd.h>

using namespace kq;

class TestSoundPlayer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void missingFilesAreSilent();
    void aWaveEndsByItself();
    void aPromptPlaysUntilStopped();
    void everyShippedSoundDecodesWithoutAWord();

private:
    static QString Resource(const char *name)
    {
        return QDir(qEnvironmentVariable("KQ_RESOURCES")).filePath(QString::fromLatin1(name));
    }
};

void TestSoundPlayer::missingFilesAreSilent()
{
    platform::QtSoundPlayer sound;
    sound.PlayWave(QStringLiteral("/nonexistent/KQ-01.WAV"));
    QVERIFY(!sound.WavePlaying());
    sound.OpenMp3(QStringLiteral("/nonexistent/SBTS.MP3"));
    sound.PlayMp3();
    QVERIFY(!sound.Mp3Playing());
    sound.StopMp3();
    QVERIFY(!sound.Mp3Playing());
}

void TestSoundPlayer::aWaveEndsByItself()
{
    const QString wave = Resource("KQ-02.WAV");
    if (!QFileInfo::exists(wave))
        QSKIP("the build made no sounds (no sox)");
    platform::QtSoundPlayer sound;
    sound.PlayWave(wave);
    QTRY_VERIFY(sound.WavePlaying());
    QTRY_VERIFY_WITH_TIMEOUT(!sound.WavePlaying(), 20000);
}

void TestSoundPlayer::aPromptPlaysUntilStopped()
{
    const QString prompt = Resource("SBTS.MP3");
    if (!QFileInfo::exists(prompt))
        QSKIP("the build made no prompts (no lame)");
    platform::QtSoundPlayer sound;
    sound.OpenMp3(prompt);
    QVERIFY(!sound.Mp3Playing());
    sound.PlayMp3();
    QTRY_VERIFY(sound.Mp3Playing());
    sound.StopMp3();
    QVERIFY(!sound.Mp3Playing());
}

// The decoder speaks on the process's standard error, outside Qt's message
// handler: a terminal's log that fills with its complaints at every prompt
// hides what matters. Each sound we ship is played to its end through the
// player the terminal uses, with nothing said on the way.
void TestSoundPlayer::everyShippedSoundDecodesWithoutAWord()
{
    for (const char *name : {"KQ-01.WAV", "KQ-02.WAV", "SBTS.MP3", "XBTS.MP3"}) {
        const QString file = Resource(name);
        if (!QFileInfo::exists(file))
            QSKIP("the build made no sounds (no sox or no lame)");
        QTemporaryFile said;
        QVERIFY(said.open());
        std::fflush(stderr);
        const int kept = ::dup(STDERR_FILENO);
        QVERIFY(kept >= 0);
        QVERIFY(::dup2(said.handle(), STDERR_FILENO) >= 0);
        {
            platform::QtSoundPlayer sound;
            if (QByteArray(name).endsWith(".MP3")) {
                sound.OpenMp3(file);
                sound.PlayMp3();
                QTRY_VERIFY(sound.Mp3Playing());
                QTRY_VERIFY_WITH_TIMEOUT(!sound.Mp3Playing(), 30000);
            } else {
                sound.PlayWave(file);
                QTRY_VERIFY(sound.WavePlaying());
                QTRY_VERIFY_WITH_TIMEOUT(!sound.WavePlaying(), 30000);
            }
        }
        std::fflush(stderr);
        ::dup2(kept, STDERR_FILENO);
        ::close(kept);
        said.seek(0);
        const QByteArray text = said.readAll();
        QVERIFY2(
            !text.contains("CRITICAL") && !text.contains("WARNING") && !text.contains("ERROR"),
            qPrintable(QStringLiteral("%1: %2").arg(QString::fromLatin1(name), QString::fromUtf8(text))));
    }
}

QTEST_MAIN(TestSoundPlayer)
#include "test_sound_player.moc"
