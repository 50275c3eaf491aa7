// SPDX-License-Identifier: GPL-2.0-or-later
// Every text the splitter prints, as printf formats. Texts that the program prints as
// lines carry their final "\n" here.
#pragma once

#include <cstddef>

#include "tagcore/format/tag_layout.hpp"
#include "tagcore/front/texts.hpp"

namespace tagsplit::text {

// Command line
inline constexpr char kCheckOption[] = "--check";
inline constexpr char kJsonOption[] = "--json"; // not in the usage text, which is fixed
inline constexpr char kCheckHelp[] =
    "Prueba unicamente el firmware, no hace la separación de cabecera, kernel y squashFS";
inline constexpr char kBadOption[] = "opción \"%s\" incorrecta\n";
inline constexpr char kUsage[] = "Uso: %s [opciones] nombre_firmware\n";
inline constexpr char kUsageOptions[] = "Opciones :\n";
inline constexpr char kUsageOption[] = "  %s\t%s\n";
// Why a command line is refused, on standard error and as the error of the
// JSON document when the text mode prints only the usage text; most with the argument.
inline constexpr char kWhyNoName[] = "Línea de órdenes incorrecta: falta el nombre del firmware";
inline constexpr char kWhyOptionAfterName[] =
    "Línea de órdenes incorrecta: la opción \"%s\" va detrás del nombre del firmware, y las opciones van delante";
inline constexpr char kWhySecondName[] =
    "Línea de órdenes incorrecta: \"%s\" es un segundo nombre de firmware, y solo se toma uno";
inline constexpr char kWhyBadOption[] =
    "Línea de órdenes incorrecta: \"%s\" no es ninguna opción (cada una se escribe entera, salvo --check)";
inline constexpr char kWhyAgainstAlone[] =
    "Línea de órdenes incorrecta: a --against le falta el nombre del firmware original";
inline constexpr char kWhyRootfsTarAlone[] =
    "Línea de órdenes incorrecta: a --rootfs-tar le falta el nombre del tar (\"-\": la salida estándar)";
inline constexpr char kWhyTarAndJson[] =
    "Línea de órdenes incorrecta: --json y --rootfs-tar - escribirían los dos en la salida estándar";
// After the usage text, on standard error: the options it does not list (each with
// the name of its argument, if it takes one), and the manual page (manual_page()).
inline constexpr char kToolName[] = "tagsplit";
inline constexpr char kUsageNote[] = "Más opciones (%s) en %s";
inline constexpr char kUsageNoteSeparator[] = ", ";

// Loading: why the image cannot be used, each with its name.
struct ImageOpenTexts {
    static constexpr char kCannotOpen[] = "Imposible de abrir el firmware '%s'\n";
    static constexpr char kNotRegular[] = "El firmware '%s' no es un archivo normal\n";
    static constexpr char kNoSize[] = "Imposible de medir el tamaño del firmware '%s'\n";
    static constexpr char kShortRead[] = "Imposible de leer el firmware '%s' entero\n";
};
inline constexpr char kImageSize[] = "Tamaño del firmware '%s' : %lld bytes\n";

// Tag recognition
inline constexpr char kForeignTag[] = "\n¡¡¡¡Firma de la cabecera diferente de la del %s!!!!!\n";
inline constexpr char kMayBeWrong[] = "\n¡¡¡¡La información puede ser incorrecta!!!!!\n";
inline constexpr char kSwappedOrder[] = "El orden de los bytes no es lo mismo segun que firmware\n";
inline constexpr char kTagFound[] = "\nFirma de la cabecera encontrada\n";
inline constexpr char kSeparator[] = "----------------------------------------------------------------\n";
inline constexpr char kSeparatorBlank[] = "----------------------------------------------------------------\n\n";

// Tag report: one line per row of kTagRows, "[0x%02X] " and the label, the row's tabs,
// ": " and the value in the row's form.
enum class FieldShow {
    kText,       // the text up to its NUL: "%s"
    kEndianFlag, // "big endian" when the text begins with "1", else "little endian"
    kNumberText, // a number shown as its text, unconverted: "%s bytes"
    kAddress,    // a number after base-10 conversion: "0x%08lX"
    kLength,     // a number after base-10 conversion: "%lu bytes"
    kChecksum,   // the four stored bytes in file order: "0x%02X%02X%02X%02X"
};

struct TagRow {
    tagcore::TagField field;
    const char *key;          // member name in the JSON report
    const char *label;        // after the offset
    const char *tabs;         // between the label and ": " for a recognised tag
    const char *tabs_foreign; // the same for a tag of another version
    FieldShow show;
};

inline constexpr TagRow kTagRows[] = {
    {tagcore::kTagVersion, "tag_version", "Firma de la cabecera", "\t\t", "\t\t", FieldShow::kText},
    {tagcore::kCompany, "company", "Empresa", "\t\t", "\t\t", FieldShow::kText},
    {tagcore::kFormatVersion, "format_version", "Versión", "\t", "\t\t", FieldShow::kText},
    {tagcore::kChipId, "chip_id", "ID chip", "\t\t", "\t\t", FieldShow::kText},
    {tagcore::kBoardId, "board_id", "ID placa", "\t\t", "\t\t", FieldShow::kText},
    {tagcore::kBigEndianFlag, "big_endian_flag", "Orden de bits", "\t\t", "\t\t", FieldShow::kEndianFlag},
    {tagcore::kTotalLength, "total_length", "Tamaño de la imagen", "\t", "\t", FieldShow::kNumberText},
    {tagcore::kRootfsAddress, "rootfs_address", "Dirección del rootfs", "\t", "\t", FieldShow::kAddress},
    {tagcore::kRootfsLength, "rootfs_length", "Tamaño del rootfs", "\t\t", "\t", FieldShow::kLength},
    {tagcore::kKernelAddress, "kernel_address", "Dirección del kernel", "\t", "\t", FieldShow::kAddress},
    {tagcore::kKernelLength, "kernel_length", "Tamaño del kernel", "\t\t", "\t", FieldShow::kLength},
    {tagcore::kVersionText, "version_text", "Espacio reservado", "\t\t", "\t", FieldShow::kText},
    {tagcore::kImageCrc, "image_crc", "Checksum de la imagen", "\t", "\t", FieldShow::kChecksum},
    {tagcore::kRootfsCrc, "rootfs_crc", "Checksum del rootfs", "\t", "\t", FieldShow::kChecksum},
    {tagcore::kKernelCrc, "kernel_crc", "Checksum del kernel", "\t", "\t", FieldShow::kChecksum},
    {tagcore::kHeaderCrc, "header_crc", "Checksum de la cabecera", "\t", "\t", FieldShow::kChecksum},
};
inline constexpr size_t kTagRowCount = sizeof kTagRows / sizeof kTagRows[0];

inline constexpr char kFieldStart[] = "[0x%02X] %s%s: ";
inline constexpr char kTextValue[] = "%s\n";
inline constexpr char kEndianValue[] = "%s endian\n";
inline constexpr char kBig[] = "big";
inline constexpr char kLittle[] = "little";
inline constexpr char kNumberTextValue[] = "%s bytes\n";
inline constexpr char kAddressValue[] = "0x%08lX\n";
inline constexpr char kLengthValue[] = "%lu bytes\n";
inline constexpr char kChecksumValue[] = "0x%s\n";

// The checksum, superblock and kernel blocks: one line per row of the tables in
// report_rows.hpp, the row's label, ": " and the value in the row's form.
inline constexpr char kRowStart[] = "%s: ";
inline constexpr char kHex32Value[] = "0x%08X\n";
inline constexpr char kSignedBytesValue[] = "%d bytes\n";
inline constexpr char kMajorMinorValue[] = "%d.%d\n";
inline constexpr char kDateValue[] = "%s"; // the calendar form ends with its line end
inline constexpr char kSizeCheckValue[] = "%d bytes [%s]\n";
inline constexpr char kVerdictValue[] = "0x%s [%s]\n";

// Checksum verification
inline constexpr char kChecksumTitle[] = "\nChecksum de comprobación \n";
inline constexpr char kOk[] = "OK";
inline constexpr char kError[] = "ERROR";
inline constexpr char kNotRecorded[] = "no comprobado";
inline constexpr char kLengthsOverrun[] =
    "¡¡¡¡Las longitudes de la cabecera (256 + %lu + %lu = %llu bytes) sobrepasan el tamaño del firmware (%llu "
    "bytes)!!!!!\n";

// Root file system search and superblock
inline constexpr char kNoSignature[] = "No ha encontrado la firma SquashFS...\n";
inline constexpr char kSquashfsFound[] = "\nFirma SquashFS (%s) encontrada en la dirección 0x%08llX\n";
inline constexpr char kSquashfsLzmaFound[] = "\nFirma SquashFS-LZMA (%s) encontrada en la dirección 0x%08llX\n";
inline constexpr char kBigEndian[] = "big endian";
inline constexpr char kLittleEndian[] = "little endian";

// Kernel blob
inline constexpr char kKernelTitle[] = "\nInformación del KERNEL\n";

// Output files
inline constexpr char kPieceOverrun[] =
    "Imposible separar: el %s va del byte %llu al %llu y el firmware solo tiene %llu bytes; no se ha escrito "
    "ningún archivo\n";
using tagcore::front_text::kCannotCreate;
using tagcore::front_text::kCannotWrite;
using tagcore::front_text::kCreated;

// Problems, for --strict on standard error (after the image's name) and the JSON report:
// one line each
inline constexpr char kStrictOption[] = "--strict"; // not in the usage text, which is fixed
inline constexpr char kProblemUnrecognisedTag[] = "La cabecera no es la de un %s";
inline constexpr char kProblemBoardId[] = "El ID de placa de la cabecera (%s) no es el del %s (%s)";
inline constexpr char kProblemChipId[] = "El ID de chip de la cabecera (%s) no es %s";
inline constexpr char kProblemAddresses[] =
    "Las direcciones de la cabecera (rootfs 0x%08lX, kernel 0x%08lX) deberían ser 0x%08lX y 0x%08lX (el rootfs "
    "más su tamaño)";
inline constexpr char kProblemImageChecksum[] = "La suma de control de la imagen no coincide";
inline constexpr char kProblemRootfsChecksum[] = "La suma de control del rootfs no coincide";
inline constexpr char kProblemKernelChecksum[] = "La suma de control del kernel no coincide";
inline constexpr char kProblemHeaderChecksum[] = "La suma de control de la cabecera no coincide";
// A stored 00000000: "no comprobado"; the names of the checksums, joined by ", ".
inline constexpr char kProblemChecksumUnrecorded[] =
    "Suma de control no registrada en la cabecera (00000000), sin comprobar: %s";
inline constexpr char kUnrecordedRootfs[] = "rootfs";
inline constexpr char kUnrecordedKernel[] = "kernel";
inline constexpr char kUnrecordedHeader[] = "cabecera";
inline constexpr char kUnrecordedSeparator[] = ", ";
inline constexpr char kProblemLengthsOverrun[] =
    "Las longitudes de la cabecera (256 + %lu + %lu bytes) sobrepasan el firmware (%llu bytes)";
inline constexpr char kProblemTrailingBytes[] =
    "Hay %llu bytes detrás del kernel: el firmware tiene %llu bytes y la cabecera da 256 + %lu + %lu";
// The image's size, the room, the model, what lies behind the room (from the model's row).
inline constexpr char kProblemImageTooBig[] =
    "El firmware ocupa %llu bytes, más que los %lu que caben en la flash del %s: grabarlo sobrescribiría %s";
inline constexpr char kProblemNoRootfs[] = "No hay ninguna firma SquashFS";
inline constexpr char kProblemRootfsOffset[] =
    "El rootfs no empieza justo detrás de la cabecera: la firma SquashFS está en 0x%08llX";
inline constexpr char kProblemRootfsOverrun[] =
    "El SquashFS dice ocupar %llu bytes, más que los %lu bytes del rootfs de la cabecera";
inline constexpr char kProblemKernelSize[] =
    "El tamaño del kernel de la cabecera (%lu bytes) no es el tamaño comprimido más 12 (%llu bytes)";
// The same, when the kernel begins with an LZMA header where the prefix belongs.
inline constexpr char kProblemKernelNoPrefix[] =
    "El kernel empieza por una cabecera LZMA y no por el prefijo de 12 bytes (dirección de carga, dirección de "
    "ejecución y longitud comprimida): le falta el prefijo, y su tamaño no se puede comprobar";

// --deep: what the kernel and the root file system decode to, or why they do not. The
// section after the report; the reasons, each taking its facts; the problems.
inline constexpr char kDeepOption[] = "--deep"; // not in the usage text, which is fixed
inline constexpr char kDeepUnavailable[] =
    "Esta versión del programa no puede descomprimir (--deep): se compiló sin liblzma ni libsquashfs\n";
inline constexpr char kDeepLibrariesMissing[] =
    "Esta versión del programa no puede descomprimir (--deep): no encuentra liblzma.so.5 o libsquashfs.so.1\n";
inline constexpr char kDeepTitle[] = "\nComprobación a fondo (--deep)\n";
inline constexpr char kDeepLzma[] = "Kernel LZMA\t\t\t: lc=%u lp=%u pb=%u, diccionario de %lu bytes\n";
inline constexpr char kDeepNoLzma[] = "Kernel LZMA\t\t\t: sin cabecera LZMA\n";
inline constexpr char kDeepKernelOk[] = "Kernel descomprimido\t\t: %llu bytes [OK]\n";
inline constexpr char kDeepKernelError[] = "Kernel descomprimido\t\t: [ERROR] %s\n";
inline constexpr char kDeepBanner[] = "Versión del kernel\t\t: %s\n";
inline constexpr char kDeepNoBanner[] = "Versión del kernel\t\t: no encontrada\n";
// A root file system read through: kDeepRootfsOk, then each count of kDecodedCounts
// (report_rows.hpp) with its word (kDeepCount), kDeepCountSeparator between them, then kDeepRootfsOkEnd.
inline constexpr char kDeepRootfsOk[] = "Rootfs leído entero\t\t: ";
inline constexpr char kDeepCount[] = "%llu %s";
inline constexpr char kDeepCountSeparator[] = ", ";
inline constexpr char kDeepRootfsOkEnd[] = " [OK]\n";
inline constexpr char kDeepRootfsError[] = "Rootfs leído entero\t\t: [ERROR] %s\n";
inline constexpr char kDeepRootfsUnverified[] = "Rootfs leído entero\t\t: no comprobado (SquashFS %u.%u)\n";
inline constexpr char kDeepUnverifiedNote[] =
    "El SquashFS %u.%u no se ha podido comprobar: solo se leen las versiones 2.0 a 4.0";
inline constexpr char kDeepUnverifiedCompressionNote[] =
    "El SquashFS %u.%u no se ha podido comprobar: la biblioteca de este sistema no descomprime %s";

inline constexpr char kKernelNoHeader[] = "no hay cabecera LZMA detrás del prefijo del kernel";
inline constexpr char kKernelDictionary[] = "el diccionario LZMA de %lu bytes pasa del máximo de %llu bytes";
inline constexpr char kKernelCorrupt[] = "los datos no son LZMA válido (tras %llu bytes descomprimidos)";
inline constexpr char kKernelUnfinished[] =
    "el flujo LZMA no termina dentro de los %llu bytes del kernel (tras %llu bytes descomprimidos)";
inline constexpr char kKernelTooLarge[] = "descomprimido pasa del máximo de %llu bytes";
inline constexpr char kKernelSizeMismatch[] = "da %llu bytes y la cabecera LZMA dice %llu bytes";
inline constexpr char kKernelReadFailed[] = "imposible de leer el kernel";
// The root file system's reasons end in the library's reason (kLibraryReason), when it
// gave one.
inline constexpr char kRootfsSuperblock[] = "el superbloque no se acepta%s";
inline constexpr char kRootfsBlockSize[] = "el tamaño de bloque de %lu bytes pasa del máximo de %lu bytes";
inline constexpr char kRootfsTooManyInodes[] = "%lu inodos pasan del máximo de %lu";
inline constexpr char kRootfsCompressor[] = "la compresión %s no se puede descomprimir%s";
inline constexpr char kRootfsTables[] = "las tablas de propietarios o de fragmentos no se pueden leer%s";
inline constexpr char kRootfsInode[] = "el inodo de %s no se puede leer%s";
inline constexpr char kRootfsDirectory[] = "la carpeta %s no se puede leer%s";
inline constexpr char kRootfsDataBlock[] = "un bloque de datos de %s no se descomprime a su tamaño%s";
inline constexpr char kRootfsFragment[] = "el final de %s no se descomprime a su tamaño%s";
// After a reason above: where the block that failed lies.
inline constexpr char kRootfsAtBlock[] = " (el bloque en el byte %llu del rootfs)";
// libsquashfs's error numbers (its SQFS_ERROR_*), in words.
struct LibraryError {
    int number;
    const char *words;
};
inline constexpr LibraryError kLibraryErrors[] = {
    {-1, "falta memoria"},
    {-2, "error de lectura"},
    {-3, "los datos comprimidos están dañados"},
    {-4, "error interno de libsquashfs"},
    {-5, "datos sin sentido: el sistema de archivos está dañado"},
    {-6, "usa algo que libsquashfs no admite"},
    {-7, "un tamaño o un número desborda: el sistema de archivos está dañado"},
    {-8, "una referencia apunta fuera del sistema de archivos"},
    {-9, "falta la firma de SquashFS"},
    {-10, "la versión de SquashFS no es la 4.0"},
    {-11, "el tamaño de bloque no es una potencia de 2 entre 4 KiB y 1 MiB"},
    {-12, "no es una carpeta"},
    {-13, "no existe"},
    {-14, "un enlace duro lleva a una carpeta que la contiene"},
    {-15, "no es un archivo normal"},
    {-16, "error interno de libsquashfs (argumento no válido)"},
    {-17, "error interno de libsquashfs (llamada fuera de orden)"},
};
inline constexpr char kLibraryReason[] = ": %s";
inline constexpr char kLibraryErrorUnknown[] = "error %d de libsquashfs";
inline constexpr char kRootfsUnreached[] = "el árbol llega a %llu de los %lu inodos del superbloque";
inline constexpr char kRootfsTooDeep[] = "la carpeta %s pasa de %lu niveles de profundidad";
inline constexpr char kRootfsBlockList[] =
    "las listas de bloques de los archivos, hasta %s, piden más bloques de los que caben en el rootfs";
inline constexpr char kRootfsBudget[] =
    "lo descomprimido pasa del máximo (%llu veces los bytes del rootfs, y al menos %llu bytes)";
inline constexpr char kRootfsNoMemory[] = "no hay memoria bastante para leerlo";
inline constexpr char kRootfsSink[] = "la escritura de su contenido se detuvo en %s";
inline constexpr char kDecodeUnavailable[] = "no disponible en esta versión del programa";

inline constexpr char kProblemKernelUndecodable[] = "El kernel no se puede descomprimir: %s";
inline constexpr char kProblemRootfsUndecodable[] = "El rootfs no se puede leer entero: %s";

// --against: the stock image, why it cannot be read (each text with its name), the
// section after the report (one line per difference that is not expected, then the
// count of each kind), the problem of a suspicious difference (a warning on standard
// error, told with the image's name, without --strict too) and that of a fatal one.
// Values: kAgainstNone, kAgainstNumber, kAgainstHex, kAgainstYes or kAgainstNo, or
// kAgainstText.
inline constexpr char kAgainstOption[] = "--against"; // not in the usage text, which is fixed
inline constexpr char kAgainstArgument[] = "ORIGINAL";
struct StockOpenTexts {
    static constexpr char kCannotOpen[] = "Imposible de abrir el firmware original '%s'\n";
    static constexpr char kNotRegular[] = "El firmware original '%s' no es un archivo normal\n";
    static constexpr char kNoSize[] = "Imposible de medir el tamaño del firmware original '%s'\n";
    static constexpr char kShortRead[] = "Imposible de leer el firmware original '%s' entero\n";
};
inline constexpr char kAgainstTitle[] = "\nComparación con el firmware original '%s' (--against)\n";
inline constexpr char kAgainstLine[] = "%s: original %s, imagen %s [%s]\n";
inline constexpr char kAgainstFatal[] = "FATAL";
inline constexpr char kAgainstSuspicious[] = "SOSPECHOSO";
inline constexpr char kAgainstCounts[] = "Diferencias: %zu fatales, %zu sospechosas, %zu esperadas\n";
inline constexpr char kAgainstWarning[] = "Sospechoso: %s difiere del firmware original (original %s, imagen %s)";
inline constexpr char kAgainstNone[] = "ninguno";
inline constexpr char kAgainstNumber[] = "%llu";
inline constexpr char kAgainstHex[] = "0x%08llX";
inline constexpr char kAgainstText[] = "\"%s\"";
inline constexpr char kAgainstYes[] = "sí";
inline constexpr char kAgainstNo[] = "no";
inline constexpr char kProblemStock[] = "%s difiere del firmware original: original %s, imagen %s";

// --rootfs-tar: the root file system as a tar. Why the tar is not written (told with
// the image's name, on standard error; the reason of a walk that stopped from
// rootfs_decode_error), and the line after it for the sockets a tar cannot hold.
inline constexpr char kRootfsTarOption[] = "--rootfs-tar"; // not in the usage text, which is fixed
inline constexpr char kRootfsTarArgument[] = "TAR";
inline constexpr char kTarToTerminal[] =
    "La salida estándar es una terminal: el tar (--rootfs-tar -) va a un archivo o a una tubería";
inline constexpr char kTarNotWritten[] = "No se ha escrito el tar '%s': %s";
inline constexpr char kTarNoSignature[] = "no hay ningún SquashFS en el firmware";
inline constexpr char kTarUnreadableVersion[] = "el SquashFS %u.%u no se lee: solo se leen las versiones 2.0 a 4.0";
inline constexpr char kTarUnreadableCompression[] =
    "el SquashFS %u.%u no se lee: la biblioteca de este sistema no descomprime %s";
inline constexpr char kTarRootfsError[] = "el rootfs no se puede leer entero: %s";
inline constexpr char kTarSocketsLeftOut[] = "El tar '%s' no lleva %llu sockets del rootfs: un tar no los guarda";

} // namespace tagsplit::text
