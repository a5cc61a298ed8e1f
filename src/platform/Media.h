#pragma once
// Pictures and sounds, read by kind and resource number from the
// application's resource file. A picture keeps its identity: callers compare
// the shared pointers themselves, never the pixels.
#include <memory>
#include <string>

class QImage;

namespace plat {

class Picture {
public:
    virtual ~Picture() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    bool transparent() const { return transparent_; }
    void setTransparent(bool on) { transparent_ = on; }
    // For the platform layer only (drawing).
    virtual const QImage& image() const = 0;

private:
    bool transparent_ = false;
};
using PicturePtr = std::shared_ptr<Picture>;

class Sound {
public:
    virtual ~Sound() = default;
    // Plays once through the audio seam; never fails.
    void play();
    int number() const { return number_; }

protected:
    explicit Sound(int number) : number_(number) {}

private:
    int number_;
};
using SoundPtr = std::shared_ptr<Sound>;

// The application's resource file. Pictures and sounds are two separate
// number ranges. A missing resource gives nullptr.
class ResourceFile {
public:
    virtual ~ResourceFile() = default;
    virtual PicturePtr picture(int number) = 0;
    virtual SoundPtr sound(int number) = 0;
};

// The resource file compiled into the program (Qt resources under
// ":/pictures/<n>.png" and ":/sounds/<n>.wav").
std::shared_ptr<ResourceFile> builtInResourceFile();

} // namespace plat
