#include "mp3_writer.h"

#include "show_shape.h"

#include <lame/lame.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace telvo::make {
namespace {

std::string Failed(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

Mp3Writer::Mp3Writer(const std::string& path, int kbps) : path_(path)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || !(file_ = ::fdopen(fd, "wb"))) {
        std::string error = Failed("cannot create", path);
        if (fd >= 0)
            ::close(fd);
        throw WriteError(error);
    }
    lame_ = lame_init();
    if (!lame_)
        throw WriteError("LAME could not start");
    lame_set_in_samplerate(lame_, kSampleRate);
    lame_set_out_samplerate(lame_, kSampleRate);
    lame_set_num_channels(lame_, 2);
    lame_set_mode(lame_, JOINT_STEREO);
    lame_set_VBR(lame_, vbr_off);
    lame_set_brate(lame_, kbps);
    // The algorithms LAME's own header calls "good quality, fast" rather
    // than its default (3): the encoding is the longest part of a run, and
    // a fifth faster so (bench/README-make.md).
    lame_set_quality(lame_, 5);
    // No Xing/LAME tag frame: a constant-rate stream needs none, and the
    // tag frame would have to be written again at the end.
    lame_set_bWriteVbrTag(lame_, 0);
    if (lame_init_params(lame_) < 0)
        throw WriteError("LAME refused its settings");
}

Mp3Writer::~Mp3Writer()
{
    if (lame_)
        lame_close(lame_);
    if (file_)
        std::fclose(file_);
}

void Mp3Writer::Put(const unsigned char* bytes, int count)
{
    if (count < 0)
        throw WriteError("LAME could not encode the soundtrack (error " + std::to_string(count) + ")");
    if (count > 0 && std::fwrite(bytes, 1, std::size_t(count), file_) != std::size_t(count))
        throw WriteError(Failed("cannot write", path_));
}

void Mp3Writer::Write(const float* interleaved, int frames)
{
    // LAME's own bound on what a call may give back.
    buffer_.resize(std::size_t(frames) * 5 / 4 + 7200);
    int n = lame_encode_buffer_interleaved_ieee_float(lame_, interleaved, frames, buffer_.data(), int(buffer_.size()));
    Put(buffer_.data(), n);
}

void Mp3Writer::Finish()
{
    buffer_.resize(7200);
    Put(buffer_.data(), lame_encode_flush(lame_, buffer_.data(), int(buffer_.size())));
    if (std::fflush(file_) != 0 || ::fsync(::fileno(file_)) != 0)
        throw WriteError(Failed("cannot write", path_));
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0)
        throw WriteError(Failed("cannot write", path_));
}

void WriteSilence(const std::string& path, std::int64_t samples)
{
    // The lowest rate MPEG-1 Layer III has: silence needs no more.
    Mp3Writer writer(path, 32);
    std::vector<float> zeros(2 * 4096, 0.0f);
    for (std::int64_t done = 0; done < samples;) {
        int n = int(std::min<std::int64_t>(4096, samples - done));
        writer.Write(zeros.data(), n);
        done += n;
    }
    writer.Finish();
}

}  // namespace telvo::make
