// The shipped model list file. The input goes into a file held in memory:
// truncating and rewriting one on disk made every input a disk write.
#include <devices/modellist.h>

#include <QString>

#include <cstdint>
#include <cstdio>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const int fd = memfd_create("ModelList.xml", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size))
        return 0;
    static const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
    ModelListCatalog list;
    if (list.Load(path))
        (void)list.FindModel(QStringLiteral("ZC-D200"));
    return 0;
}
