// SPDX-License-Identifier: GPL-2.0-or-later
// Every text the splitter prints, as printf formats. Texts that the program prints as
// lines carry their final "\n" here.
#pragma once

namespace tagsplit::text {

// Command line
inline constexpr char kCheckOption[] = "--check";
inline constexpr char kCheckHelp[] =
    "Prueba unicamente el firmware, no hace la separación de cabecera, kernel y squashFS";
inline constexpr char kBadOption[] = "opción \"%s\" incorrecta\n";
inline constexpr char kUsage[] = "Uso: %s [opciones] nombre_firmware\n";
inline constexpr char kUsageOptions[] = "Opciones :\n";
inline constexpr char kUsageOption[] = "  %s\t%s\n";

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

// Tag report; the *Foreign variants are used for a tag of another version.
inline constexpr char kTagVersionLine[] = "[0x%02X] Firma de la cabecera\t\t: %s\n";
inline constexpr char kCompanyLine[] = "[0x%02X] Empresa\t\t: %s\n";
inline constexpr char kFormatVersionLine[] = "[0x%02X] Versión\t: %s\n";
inline constexpr char kFormatVersionLineForeign[] = "[0x%02X] Versión\t\t: %s\n";
inline constexpr char kChipIdLine[] = "[0x%02X] ID chip\t\t: %s\n";
inline constexpr char kBoardIdLine[] = "[0x%02X] ID placa\t\t: %s\n";
inline constexpr char kEndianLine[] = "[0x%02X] Orden de bits\t\t: %s endian\n";
inline constexpr char kTotalLengthLine[] = "[0x%02X] Tamaño de la imagen\t: %s bytes\n";
inline constexpr char kRootfsAddressLine[] = "[0x%02X] Dirección del rootfs\t: 0x%08lX\n";
inline constexpr char kRootfsLengthLine[] = "[0x%02X] Tamaño del rootfs\t\t: %lu bytes\n";
inline constexpr char kRootfsLengthLineForeign[] = "[0x%02X] Tamaño del rootfs\t: %lu bytes\n";
inline constexpr char kKernelAddressLine[] = "[0x%02X] Dirección del kernel\t: 0x%08lX\n";
inline constexpr char kKernelLengthLine[] = "[0x%02X] Tamaño del kernel\t\t: %lu bytes\n";
inline constexpr char kKernelLengthLineForeign[] = "[0x%02X] Tamaño del kernel\t: %lu bytes\n";
inline constexpr char kVersionTextLine[] = "[0x%02X] Espacio reservado\t\t: %s\n";
inline constexpr char kVersionTextLineForeign[] = "[0x%02X] Espacio reservado\t: %s\n";
inline constexpr char kImageCrcLine[] = "[0x%02X] Checksum de la imagen\t: 0x%s\n";
inline constexpr char kRootfsCrcLine[] = "[0x%02X] Checksum del rootfs\t: 0x%s\n";
inline constexpr char kKernelCrcLine[] = "[0x%02X] Checksum del kernel\t: 0x%s\n";
inline constexpr char kHeaderCrcLine[] = "[0x%02X] Checksum de la cabecera\t: 0x%s\n";

// Checksum verification
inline constexpr char kChecksumTitle[] = "\nChecksum de comprobación \n";
inline constexpr char kImageVerdict[] = "Checksum de la imagen\t\t: 0x%s [%s]\n";
inline constexpr char kRootfsVerdict[] = "Checksum del rootfs\t\t: 0x%s [%s]\n";
inline constexpr char kKernelVerdict[] = "Checksum du kernel\t\t: 0x%s [%s]\n";
inline constexpr char kHeaderVerdict[] = "Checksum de la cabecera\t\t: 0x%s [%s]\n";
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
inline constexpr char kSignatureLine[] = "Firma \t\t\t: 0x%08X\n";
inline constexpr char kSquashfsVersionLine[] = "Versión SquashFS\t\t: %d.%d\n";
inline constexpr char kBytesUsedLine[] = "Bytes utilizados\t\t\t: %d bytes\n";
inline constexpr char kCreationTimeLine[] = "Fecha de creación\t\t: %s";

// Kernel blob
inline constexpr char kKernelTitle[] = "\nInformación del KERNEL\n";
inline constexpr char kLoadAddressLine[] = "Dirección de carga\t\t: 0x%08X\n";
inline constexpr char kEntryAddressLine[] = "Dirección de Ejecución\t\t: 0x%08X\n";
inline constexpr char kCompressedSizeLine[] = "Tamaño del kernel comprimido\t: %d bytes [%s]\n";

// Output files
inline constexpr char kPieceOverrun[] =
    "Imposible separar: el %s va del byte %llu al %llu y el firmware solo tiene %llu bytes; no se ha escrito "
    "ningún archivo\n";
inline constexpr char kCannotCreate[] = "Error en la creación de %s\n";
inline constexpr char kCannotWrite[] = "Error en la escritura de %s\n";
inline constexpr char kCreated[] = "Archivo %s creado con éxito\n";

} // namespace tagsplit::text
