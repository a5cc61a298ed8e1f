/*
 * Registers the compiled-in Qt resources once, converts strings between UTF-8 std::string and
 * QString, plays a Sound through the audio service when one is set, and serves pictures and sounds
 * by number from fixed resource paths, giving nullptr when none exists.
 */
#include "platform/Internal.h"
#include "platform/Services.h"

#include <QFile>

// Outside any namespace, as the resource initialiser requires.
static void initCompiledResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace plat {

namespace detail {

void initResources()
{
    // A function-local static is initialised once, even across threads, so registration runs only
    // on the first call.
    static const bool done = (initCompiledResources(), true);
    (void)done;
}

QString toQt(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string fromQt(const QString& s)
{
    const QByteArray bytes = s.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace detail

void Sound::play()
{
    if (auto& audio = services().audio)
        audio->playSound(*this);
}

namespace {

class BuiltInResources : public ResourceFile {
public:
    PicturePtr picture(int number) override
    {
        // Number 7 reads ":/pictures/7.png"; a missing or undecodable file leaves the image null.
        QImage image(QStringLiteral(":/pictures/%1.png").arg(number));
        if (image.isNull())
            return nullptr;
        return std::make_shared<detail::QtPicture>(std::move(image));
    }
    SoundPtr sound(int number) override
    {
        const QString path = QStringLiteral(":/sounds/%1.wav").arg(number);
        // Only existence is checked here.
        if (!QFile::exists(path))
            return nullptr;
        return std::make_shared<detail::QtSound>(number, path);
    }
};

} // namespace

std::shared_ptr<ResourceFile> builtInResourceFile()
{
    // Registers first, so the lookups below can find the paths.
    detail::initResources();
    return std::make_shared<BuiltInResources>();
}

} // namespace plat
