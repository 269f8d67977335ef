#pragma once

#include "core/ports/SoundPlayer.h"

#include <QObject>

class QAudioOutput;
class QMediaPlayer;

namespace kq::platform {

// Waves and MP3 prompts through Qt Multimedia, each on its own player so a
// wave does not cut a prompt short. A missing file plays nothing; without
// an audio device the players run to nowhere and end by themselves.
class QtSoundPlayer final : public QObject, public SoundPlayer
{
    Q_OBJECT
public:
    explicit QtSoundPlayer(QObject *parent = nullptr);
    ~QtSoundPlayer() override;

    void PlayWave(const QString &path) override;
    void OpenMp3(const QString &path) override;
    void PlayMp3() override;
    void StopMp3() override;

    // For tests: whether a player is still sounding.
    bool WavePlaying() const;
    bool Mp3Playing() const;

private:
    struct Channel
    {
        QMediaPlayer *player = nullptr;
        QAudioOutput *output = nullptr;
    };
    Channel &Ensure(Channel &channel);
    static bool Playing(const Channel &channel);

    Channel m_wave;
    Channel m_mp3;
    bool m_mp3Loaded = false;
};

} // namespace kq::platform
