// The reason for a failed system call, as a message shows it after a colon.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

// The C library's reasons are English under the C locale; the common ones
// are given in the program's own language, the others with their number.
inline std::string systemReason(int errorNumber) {
  switch (errorNumber) {
    case ENOENT:
      return "aucun fichier ou dossier de ce nom";
    case EACCES:
      return "permission refusée";
    case EISDIR:
      return "c'est un dossier";
    case ENOTDIR:
      return "un élément du chemin n'est pas un dossier";
    case ENAMETOOLONG:
      return "nom de fichier trop long";
    case ELOOP:
      return "trop de niveaux de liens symboliques";
    case EMFILE:
    case ENFILE:
      return "trop de fichiers ouverts";
    case ENOSPC:
      return "plus de place sur le périphérique";
    case EBADF:
      return "descripteur de fichier fermé";
    case EIO:
      return "erreur d'entrée-sortie";
    case ENXIO:
    case ENODEV:
      return "aucun périphérique ou adresse de ce nom";
    case EPERM:
      return "opération non permise";
    case ENOMEM:
      return "mémoire insuffisante";
    case EOVERFLOW:
    case EFBIG:
      return "fichier trop grand";
    case EPIPE:
      return "tube fermé";
    case EDQUOT:
      return "quota de disque dépassé";
    case 0:
      return "raison inconnue";
    default:
      // The number and the C library's own (English) text let one look it up.
      return "erreur système " + std::to_string(errorNumber) + " (" +
             std::strerror(errorNumber) + ")";
  }
}
