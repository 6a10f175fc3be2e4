// The record loop of a USB scan's data process.
#pragma once

// Reads the scanner's records from devfd until one ends the scan, writes
// each page's image bytes to "<baseName>_<page>.tmp" and sends one
// USBScanRecordRes per record to clientFd. Returns the last record's result.
int usbScanRecordLoop(int clientFd, int devfd, const char* baseName);
