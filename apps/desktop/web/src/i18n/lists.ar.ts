// Arabic texts of the list screens; the same keys and placeholders as
// lists.en.ts.
import type { archiveEn, documentsEn, listsEn, teamDrivesEn } from "./lists.en";
import type { Texts } from "./en";

export const listsAr: Texts<typeof listsEn> = {
  star: "تمييز بنجمة", unstar: "إزالة النجمة", starItem: "تمييز {{name}} بنجمة", unstarItem: "إزالة النجمة عن {{name}}",
  archive: "أرشفة", unarchive: "إلغاء الأرشفة", copy: "نسخ", copyTo: "نسخ إلى", undo: "تراجع", more: "عرض المزيد",
  empty: "لا شيء هنا بعد.", starredAt: "ميّز بنجمة {{when}}", allTypes: "كل الأنواع", reason: "السبب",
  allReasons: "فُتح أو تغيّر", reasonOpened: "فُتح", reasonModified: "تغيّر",
  days: { today: "اليوم", yesterday: "أمس", thisWeek: "هذا الأسبوع" },
  types: {
    folder: "مجلدات", document: "مستندات", image: "صور", video: "فيديو", audio: "صوت", pdf: "ملفات PDF",
    archive: "أرشيفات", other: "أخرى",
  },
  outcome: {
    favorite: {
      on: { one: "ميّز {{name}} بنجمة.", many: "التمييز بنجمة: تم {{done}}، و{{unchanged}} مميزة من قبل." },
      off: { one: "أزيلت النجمة عن {{name}}.", many: "إزالة النجمة: تم {{done}}، و{{unchanged}} غير مميزة." },
    },
    archive: {
      on: { one: "أُرشف {{name}}.", many: "الأرشفة: تم {{done}}، و{{unchanged}} مؤرشفة من قبل." },
      off: { one: "أُلغيت أرشفة {{name}}.", many: "إلغاء الأرشفة: تم {{done}}، و{{unchanged}} غير مؤرشفة." },
    },
    failed_zero: "لم يتعذّر شيء:", failed_one: "تعذّر عنصر واحد:", failed_two: "تعذّر عنصران:", failed_few: "تعذّرت {{count}} عناصر:", failed_many: "تعذّر {{count}} عنصرًا:", failed_other: "تعذّر {{count}} عنصر:", reason: "{{reason}} ({{number}})",
  },
  reasons: {
    not_found: "غير موجود", forbidden: "غير مسموح", root_folder: "المجلد الأعلى للمساحة", too_many_people: "أشخاص كثيرون",
    too_many_groups: "مجموعات كثيرة", too_many_tags: "وسوم كثيرة", drive_tag_limit: "حد وسوم المساحة",
    favorite_limit: "حد المفضلة", name_taken: "الاسم مستخدم", error: "حدث خطأ",
  },
  search: {
    query: "البحث في الملفات", types: "النوع", modified: "آخر تعديل", anyTime: "أي وقت", from: "من", to: "إلى", dayIncomplete: "اكتب التاريخ كاملًا، أو امسحه.",
    window: { today: "اليوم", week: "آخر ٧ أيام", month: "آخر ٣٠ يومًا", custom: "مخصص" },
    sort: "الترتيب", relevance: "الصلة", byModified: "آخر تعديل", hint: "اكتب اسمًا أو اختر نوعًا أو تاريخًا.",
    byName: "بالاسم", byContent: "في محتوى الملفات", none: "لا نتائج.",
    contentUnavailable: "البحث في محتوى الملفات غير متاح الآن. {{reason}}",
  },
  home: { greeting: "مرحبًا، {{name}}", quick: "إجراءات سريعة", myFiles: "ملفاتي" },
  teamDrives: {
    open: "فتح المساحة", details: "التفاصيل", members_zero: "لا أعضاء", members_one: "عضو واحد", members_two: "عضوان", members_few: "{{count}} أعضاء", members_many: "{{count}} عضوًا", members_other: "{{count}} عضو", noManager: "لا مدير لهذه المساحة.",
  },
  roles: { owner: "مالك", manager: "مدير", editor: "محرر", commenter: "معلّق", viewer: "مشاهد" },
  help: { search: "البحث في المساعدة", none: "لا مقالات مطابقة.", all: "كل المقالات" },
};

export const archiveAr: typeof archiveEn = { showArchived: "إظهار العناصر المؤرشفة" };
export const teamDrivesAr: Texts<typeof teamDrivesEn> = {
  notJoined: "غير منضم",
  downgraded: "لم تعد خطتك تشمل مساحات الفرق. تبقى المساحات الحالية متاحة.",
};
export const documentsAr: typeof documentsEn = { create: "مستند جديد", empty: "ستظهر المستندات التعاونية هنا." };
