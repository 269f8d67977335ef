/*
 * Plays waves and an MP3 prompt on two separate channels, each with its own player and output,
 * created on first use. m_mp3Loaded records whether the last OpenMp3 found a file. PlayMp3 plays
 * only in that case, so OpenMp3 must come before PlayMp3.
 */
#include "platform/sound/QtSoundPlayer.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

namespace kq::platform {

QtSoundPlayer::QtSoundPlayer(QObject *parent) : QObject(parent) {}

QtSoundPlayer::~QtSoundPlayer() = default;

QtSoundPlayer::Channel &QtSoundPlayer::Ensure(Channel &channel)
{
    // The media back end is loaded on the first sound, not at start-up.
    if (!channel.player) {
        // Both objects are children of this object and are freed together with it.
        channel.player = new QMediaPlayer(this);
        channel.output = new QAudioOutput(this);
        channel.player->setAudioOutput(channel.output);
    }
    return channel;
}

bool QtSoundPlayer::Playing(const Channel &channel)
{
    return channel.player && channel.player->playbackState() == QMediaPlayer::PlayingState;
}

void QtSoundPlayer::PlayWave(const QString &path)
{
    // A missing path returns before any player is created.
    if (!QFileInfo(path).isFile())
        return;
    Channel &c = Ensure(m_wave);
    // A new wave cuts off a wave that is still playing, but leaves the MP3 channel alone.
    c.player->stop();
    c.player->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    c.player->play();
}

void QtSoundPlayer::OpenMp3(const QString &path)
{
    Channel &c = Ensure(m_mp3);
    c.player->stop();
    // A missing file clears the source, so an earlier prompt cannot be replayed by mistake.
    m_mp3Loaded = QFileInfo(path).isFile();
    c.player->setSource(m_mp3Loaded ? QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()) : QUrl());
}

void QtSoundPlayer::PlayMp3()
{
    // Before any OpenMp3 there is no player, so nothing plays.
    if (m_mp3Loaded && m_mp3.player)
        m_mp3.player->play();
}

void QtSoundPlayer::StopMp3()
{
    if (m_mp3.player)
        m_mp3.player->stop();
}

bool QtSoundPlayer::WavePlaying() const
{
    return Playing(m_wave);
}

bool QtSoundPlayer::Mp3Playing() const
{
    return Playing(m_mp3);
}

} // namespace kq::platform
