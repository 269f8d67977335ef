// The sounds through Qt Multimedia on a machine that may have no audio
// device: every call returns at once and a played sound ends by itself.
#include "platform/sound/QtSoundPlayer.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace kq;

class TestSoundPlayer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void missingFilesAreSilent();
    void aWaveEndsByItself();
    void aPromptPlaysUntilStopped();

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

QTEST_MAIN(TestSoundPlayer)
#include "test_sound_player.moc"
