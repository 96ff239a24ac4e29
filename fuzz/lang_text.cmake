tavro_fuzz_target(fuzz_lang_text LangTextFuzz.cpp ${ROOT}/text/LangTextRules.cpp ${ROOT}/text/SafeFormat.cpp)
