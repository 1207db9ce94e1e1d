// sound.h - the IIe speaker through the OSS device iPodLinux provides.
//
// Off unless the command line asks (--sound, or --dsp FILE for another
// device). The device is opened without blocking and asked for 8-bit
// unsigned mono at 22050 Hz; whatever format, channels and rate it answers
// with (16-bit signed, stereo) are written in. A file that takes no such
// requests (a pipe) gets the 8-bit stream as asked. Each sample is the
// share of its span of processor cycles during which the speaker was high,
// between 64 (low all along) and 192 (high all along). Samples are made
// from the speaker's toggles as the run loop reports them and written once
// a frame; a device that is full drops what does not fit, so the machine
// never waits for sound. Only at 1x: faster, the speaker is silent.
//
// With a Mockingboard in the machine its two chips are rendered at the
// device's rate while the sound plays (never with the sound off) and
// mixed into the one channel with the speaker: their sum, without its
// constant level, added to the speaker's sample. While the chips hold a
// steady level (silent, or resting) nothing is mixed: the speaker's
// samples go out as they are.
#pragma once

#include <cstdint>
#include <string>

constexpr int A2_SOUND_RATE = 22050;
constexpr const char *A2_SOUND_DEVICE = "/dev/dsp";

// Opens the device; false with the system's reason.
bool a2_sound_open(const char *path, std::string &err);
void a2_sound_close(void);
bool a2_sound_on(void);
// The run loop's speaker hook: the speaker toggled at A2_CLOCK.
void a2_sound_toggle(void *ctx);
// A frame ended at A2_CLOCK: its samples to the device.
void a2_sound_frame(void);
// The machine stood still (pause, menu, another speed): the next samples
// start from now.
void a2_sound_resync(void);
// What the device took: rate, channels, bytes per sample.
int a2_sound_rate(void);
int a2_sound_channels(void);
int a2_sound_bytes(void);
// A chip sample, 0.0 to 1.0, as 1/65536ths, from its bits: no floating
// point arithmetic, which the iPod's processor does in software.
int32_t a2_sound_q16(float f);
uint32_t a2_sound_bits(float f);
