// SPDX-License-Identifier: GPL-2.0-or-later
// Every text the builder prints, as printf formats. Texts that the program prints as
// lines carry their final "\n" here.
#pragma once

#include "tagcore/front/texts.hpp"

namespace tagjoin::text {

// Command line
inline constexpr char kCommandLineWrong[] = "Algo anda mal con la línea de comandos\n\n";
// Blank lines come both before and after the sentence.
inline constexpr char kMissingSource[] =
    "\nLe falta el nombre del archivo fuente que se utiliza para generar los nombres de los archivos no "
    "especificados o el número de versión.\n\n";
// Arguments in order: the name's length, the limit, then the name. Both %zu need size_t values.
inline constexpr char kNameTooLong[] = "Nombre de archivo demasiado largo (%zu caracteres, como máximo %zu): %s\n";
// Why a command line is refused, on standard error (the option parser
// tells its own for an option it does not know or one without its argument).
inline constexpr char kWhyHelp[] =
    "Ayuda pedida (-h, --help): nada anda mal, pero tras el texto de uso el estado de salida es 1";
// None of the kWhy reasons carries a trailing "\n", unlike the texts above.
inline constexpr char kWhyNoSource[] =
    "Línea de órdenes incorrecta: falta el nombre fuente, y sin él hay que dar -r, -k, -o y -v";
inline constexpr char kWhySetCrcInputs[] =
    "Línea de órdenes incorrecta: -s rehace la cabecera de una imagen ya hecha y no admite -r ni -k";
// The same two numbers as kNameTooLong, length then limit, but without the name.
inline constexpr char kWhyNameTooLong[] =
    "Línea de órdenes incorrecta: un nombre de archivo tiene %zu caracteres, y como máximo se admiten %zu";
// %s is the option as given.
inline constexpr char kWhyOptionAlone[] = "Línea de órdenes incorrecta: %s necesita un argumento";
inline constexpr char kWhyFormWithoutTar[] =
    "Línea de órdenes incorrecta: --like y --rootfs-format dan la forma del rootfs de --rootfs-tar, y van con ella";
inline constexpr char kWhyTarWithSetCrc[] =
    "Línea de órdenes incorrecta: -s rehace la cabecera de una imagen ya hecha y no admite --rootfs-tar";
inline constexpr char kWhyTarWithRootfs[] =
    "Línea de órdenes incorrecta: --rootfs-tar construye el rootfs, y no admite -r";
// Exactly one of --like and --rootfs-format must go with --rootfs-tar.
inline constexpr char kWhyTarForm[] =
    "Línea de órdenes incorrecta: --rootfs-tar necesita la forma del rootfs, de --like FIRMWARE o de "
    "--rootfs-format VERSIÓN,ORDEN,COMPRESIÓN (y solo una de las dos)";
// %s is the text given to --rootfs-format. Whether that text is accepted is decided by
// rootfs_format_known, not by this list.
inline constexpr char kWhyBadFormat[] =
    "Línea de órdenes incorrecta: '%s' no es VERSIÓN,ORDEN,COMPRESIÓN (2.0, 2.1, 3.0 o 3.1; big o little; gzip, "
    "lzma-props+size, lzma-props o lzma-raw)";
// After the usage text, on standard error: the options it does not list, and the
// manual page (manual_page()).
inline constexpr char kToolName[] = "tagjoin";
// %s is the manual page.
inline constexpr char kUsageNote[] = "Más opciones (--json, --strict, --rootfs-tar, --like, --rootfs-format) en %s";
// The usage text is the one the builder has always printed, to the byte: "options", the
// blank before the line end, "-rootfs et -kernel" and "validas" are deliberate.
inline constexpr char kUsage[] = "Uso: %s [options] nombre_firmware \n";
// Printed after kUsage. It holds no conversion, so it passes through printf unchanged.
inline constexpr char kUsageBody[] = "    Si no se especifican opciones, lee los archivos del -ROOTFS y del -KERNEL,\n"
                                     "    y crea el archivo -MAIN.\n"
                                     "    La cabecera se reconstruye totalmente, y se añade al archivo -MAIN.\n"
                                     "-s, --setCRC\n"
                                     "    Carga el archivo que se considera la imagen final del firmware,\n"
                                     "    calcula el CRC y reescribe la cabecera.\n"
                                     "    En este modo las opciones de -rootfs et -kernel no son validas.\n"
                                     "-r, --rootfs=RootFSFilename\n"
                                     "    Especifica un nombre diferente para el archivo que contiene el ROOTFS\n"
                                     "-k, --kernel=nombre de archivo\n"
                                     "    Especifica un nombre diferente para el archivo que contiene el KERNEL\n"
                                     "-o, --output=nombre de archivo\n"
                                     "    Especifica el nombre de archivo de salida\n"
                                     "-v, --version=Versión del firmware\n"
                                     "    Especifica el texto que se colocará en la versión del cuadro de la cabecera\n"
                                     "-h, --help\n"
                                     "    Muestra este texto de ayuda\n";

// Inputs: why one cannot be used, each with its name.
struct InputOpenTexts {
    // Passed whole as the template argument of open_refusal, which picks the member for the
    // OpenStatus. Each member takes the input's name.
    static constexpr char kCannotOpen[] = "Imposible de abrir archivo '%s'\n";
    static constexpr char kNotRegular[] = "El archivo '%s' no es un archivo normal\n";
    static constexpr char kNoSize[] = "Imposible de medir el tamaño del archivo '%s'\n";
    static constexpr char kShortRead[] = "Imposible de leer el archivo '%s' entero\n";
};
// Takes three unsigned long long sizes (rootfs, kernel, total), then the limit as unsigned long.
// Callers must cast to these widths.
inline constexpr char kLengthsTooLarge[] =
    "Los tamaños no caben en la cabecera (rootfs %llu bytes, kernel %llu bytes, total %llu bytes; como máximo "
    "%lu): no se ha escrito nada\n";
// Arguments: the tag's rootfs length (%lu), the file's name, then the file's size including the
// tag (%llu).
inline constexpr char kRootfsPastEnd[] =
    "El tamaño del rootfs de la cabecera (%lu bytes) sobrepasa el archivo '%s' (%llu bytes con la cabecera): no se "
    "ha modificado nada\n";

// Assembly and tag
inline constexpr char kPadding[] =
    "expansion del rootfs para alinear el kernel en modulos de 0x100\n Tamaño original: %u\n Tamaño nuevo : %u\n";
// %x prints the uint32_t address with lowercase digits after an uppercase 0X, so 0x1234ab prints
// as 0X1234ab.
inline constexpr char kRootfsAddress[] = "Direccion del rootfs : 0X%x\n";
// Its value is derived from the padded rootfs length.
inline constexpr char kKernelAddress[] = "Dirección del KERNEL : 0X%x\n";

// Warnings, on standard error
inline constexpr char kRootfsNotSquashfs[] =
    "El rootfs '%s' no empieza por una firma SquashFS (hsqs, sqsh, shsq o qshs)";
// These warnings carry no "\n": they become Warning::text and reach tell_warnings through "%s".
inline constexpr char kKernelNoPrefix[] =
    "El kernel '%s' empieza por una cabecera LZMA y no por el prefijo de 12 bytes (dirección de carga, dirección de "
    "ejecución y longitud comprimida, en big endian)";
// The kernel input's size against its prefix, each with its name.
struct KernelInputTexts {
    // %s is the name, then %llu is the input's size. kSize adds the prefix's compressed length as
    // %lu.
    static constexpr char kShort[] = "El kernel '%s' tiene %llu bytes, menos que los 12 de su prefijo";
    static constexpr char kSize[] =
        "El kernel '%s' tiene %llu bytes, y no la longitud comprimida de su prefijo (%lu) más 12";
};
// The same for the kernel of an image under -s, which runs to the end of the image.
struct ImageKernelTexts {
    // The same member names as KernelInputTexts, about the kernel inside an image instead.
    static constexpr char kShort[] = "El kernel del firmware '%s' tiene %llu bytes, menos que los 12 de su prefijo";
    static constexpr char kSize[] = "El kernel del firmware '%s' tiene %llu bytes, menos que la longitud comprimida de "
                                    "su prefijo (%lu) más 12";
    // The argument order differs from its siblings: the trailing count comes first, then the name,
    // then the kernel length its prefix gives.
    static constexpr char kTrailing[] = "Hay %llu bytes detrás del kernel del firmware '%s' (%llu bytes según su "
                                        "prefijo): la cabecera los contará como parte del kernel";
};
// The SquashFS's own size (%llu) comes first, then the tag's rootfs length (%lu).
inline constexpr char kRootfsGrew[] =
    "El SquashFS del firmware dice ocupar %llu bytes, más que los %lu bytes del rootfs de la cabecera: si el rootfs "
    "ha crecido, hay que construir la imagen con -r y -k";
// The image's size, the room, the model, what lies behind the room (from the model's row).
inline constexpr char kImageTooBig[] =
    "La imagen ocupa %llu bytes, más que los %lu que caben en la flash del %s: grabarla sobrescribiría %s";
// The original length first, then the length it was cut to, both as size_t.
inline constexpr char kVersionCut[] =
    "El texto de versión tiene %zu caracteres y se ha cortado a %zu para caber en la cabecera";

// --rootfs-tar
inline constexpr char kStockUnsuitable[] =
    "El firmware '%s' no tiene un SquashFS 2.x o 3.x cuya forma se pueda leer: no se ha escrito nada\n";
// The tar's name, then read.path, the entry where reading stopped.
inline constexpr char kTarUnreadable[] = "El tar '%s' no se puede leer entero (en '%s'): no se ha escrito nada\n";
// The first %s is the reason from write_error_text, the second the writer's path.
inline constexpr char kRootfsNotWritten[] = "No se puede escribir el rootfs: %s (en '%s'): no se ha escrito nada\n";
// Refused whole by the build without the writer, and also the reason given for
// OldWriteError::kUnavailable.
inline constexpr char kWriterUnavailable[] =
    "Este programa se ha construido sin las bibliotecas de compresión (zlib, liblzma) que --rootfs-tar necesita\n";
// From here to kWriteFailed: reason phrases with no line end, inserted into kRootfsNotWritten.
inline constexpr char kWriteSettings[] = "la versión no admite ese tamaño de bloque";
inline constexpr char kWritePath[] = "una entrada que el SquashFS no admite, o bajo algo que no es una carpeta";
inline constexpr char kWriteTwice[] = "una ruta que el tar da dos veces";
// Shared by both the link-target and hard-link errors.
inline constexpr char kWriteLinkTarget[] = "un enlace duro a una entrada que no está antes en el tar, o a una carpeta";
inline constexpr char kWriteTarget[] = "un enlace simbólico vacío o de más de 65535 bytes";
inline constexpr char kWriteOwners[] = "más propietarios o grupos de los que caben en sus tablas";
inline constexpr char kWriteData[] = "un archivo con menos bytes de los que dice su cabecera";
inline constexpr char kWriteTooLarge[] = "unas tablas más allá de lo que alcanzan las referencias de la versión";
// Also the whole refusal when no temporary file can be made, and the fallback of write_error_text.
inline constexpr char kWriteFailed[] = "no se puede escribir el archivo temporal";
// Entries of the tar the form cannot hold, each with its path, on standard error.
inline constexpr char kTarNameTooLong[] =
    "Entrada '%s' omitida: un nombre de más de 255 bytes, que el SquashFS no admite";
// fit_text chooses this one for the code "tar_owner_past_table".
inline constexpr char kTarOwnerPastTable[] =
    "Entrada '%s' omitida: su propietario o su grupo no cabe en las tablas del SquashFS (256 propietarios, 255 grupos)";
inline constexpr char kTarFileTooLarge[] = "Entrada '%s' omitida: el SquashFS 2.x no admite archivos de 4 GiB o más";
inline constexpr char kTarDeviceNumber[] = "Entrada '%s' omitida: un número de dispositivo mayor que 255";
inline constexpr char kTarFollowsLeftOut[] =
    "Entrada '%s' omitida: está bajo una entrada omitida, o es un enlace duro a ella";
// The only tar warning here whose entry is kept rather than left out.
inline constexpr char kTarHardLink[] =
    "Enlace duro '%s' guardado como otro inodo de los mismos datos: el SquashFS 2.x no tiene enlaces duros";
// fit_text falls back to this text for any code it does not list.
inline constexpr char kTarExtendedAttributes[] =
    "Atributos extendidos de '%s' omitidos: los SquashFS 2.x y 3.x no los tienen";

// --strict with warnings
inline constexpr char kStrictNothingWritten[] = "Hay avisos y --strict los hace fallar: no se ha escrito nada\n";
// Chosen over kStrictNothingWritten when plan.in_place is set.
inline constexpr char kStrictUntouched[] = "Hay avisos y --strict los hace fallar: no se ha modificado nada\n";

// Output
using tagcore::front_text::kCannotCreate;
using tagcore::front_text::kCannotWrite;
// %s is report.output.name, filled in by output_failure_text for kCannotWriteInPlace.
inline constexpr char kCannotWriteInPlace[] = "Error en la escritura de la cabecera de %s\n";
using tagcore::front_text::kCreated;

} // namespace tagjoin::text
