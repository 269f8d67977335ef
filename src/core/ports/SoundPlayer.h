#pragma once

#include <QString>

namespace kq {

// Prompts: wave files played without waiting, and one MP3 player that opens,
// plays and stops a file. No device or no file means silence.
class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;
    virtual void PlayWave(const QString &path) = 0;
    virtual void OpenMp3(const QString &path) = 0;
    virtual void PlayMp3() = 0;
    virtual void StopMp3() = 0;
};

} // namespace kq
