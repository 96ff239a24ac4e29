tavro_fuzz_target(fuzz_firmware_image FirmwareImageFuzz.cpp ${ROOT}/firmware/FirmwareImage.cpp)
