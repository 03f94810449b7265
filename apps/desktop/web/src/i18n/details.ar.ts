// النصوص العربية لتفاصيل العنصر والتنزيلات والروابط القصيرة وتصفية الوسوم
// ومدة سلة المهملات الخاصة. تُدمج في ar.ts؛ ولها مفاتيح details.en.ts نفسها.
export const detailsAr = {
  itemDetails: {
    title: "تفاصيل {{name}}", open: "التفاصيل", tags: "الوسوم", newTag: "وسم جديد", addTag: "إضافة وسم", removeTag: "إزالة الوسم {{name}}",
    versions: "الإصدارات", current: "الحالي", restoreVersion: "استعادة", more: "عرض المزيد",
    comments: "التعليقات", writeComment: "اكتب تعليقًا", send: "إرسال", edit: "تعديل", resolve: "حل", resolved: "محلول",
    mention: "اذكر شخصًا", formerMember: "عضو سابق", activity: "النشاط",
    problem: { empty: "اكتب شيئًا أولًا.", tooLong: "يتسع التعليق لـ٢٠٠٠ حرف على الأكثر.", tooManyLines: "يتسع التعليق لـ٣٠ سطرًا على الأكثر." },
    actions: {
      created: "أُنشئ", edited: "عُدّل", moved: "نُقل", trashed: "نُقل إلى سلة المهملات", restored: "استُعيد", deleted: "حُذف",
      commented: "علّق", commentResolved: "حلّ تعليقًا", tagged: "أضاف وسمًا", untagged: "أزال وسمًا",
      versionRestored: "استعاد إصدارًا", other: "تغيّر",
    },
  },
  downloads: {
    download: "تنزيل", zip: "تنزيل كملف مضغوط", failed: "تعذّر تنزيل «{{name}}»: {{message}}",
    infected_zero: "لم يُستبعد أي ملف من الملف المضغوط.", infected_one: "استُبعد ملف واحد من الملف المضغوط لأنه يحتوي على برمجيات خبيثة.", infected_two: "استُبعد ملفان من الملف المضغوط لأنهما يحتويان على برمجيات خبيثة.", infected_few: "استُبعدت {{count}} ملفات من الملف المضغوط لأنها تحتوي على برمجيات خبيثة.", infected_many: "استُبعد {{count}} ملفًا من الملف المضغوط لأنها تحتوي على برمجيات خبيثة.", infected_other: "استُبعد {{count}} ملف من الملف المضغوط لأنها تحتوي على برمجيات خبيثة.", started: "بدأ تنزيل الملف المضغوط.",
  },
  itemLink: { copy: "نسخ الرابط", copied: "نُسخ الرابط.", copyFailed: "تعذّر نسخ الرابط." },
  tagFilter: { label: "التصفية حسب الوسم", any: "أضف وسمًا للتصفية", remove: "إزالة التصفية {{name}}", limit: "يمكنك التصفية بخمسة وسوم على الأكثر.",
  },
  trashPeriod: {
    title: "احذف عناصري أسرع", off: "إيقاف", days_zero: "على الفور", days_one: "بعد يوم واحد", days_two: "بعد يومين", days_few: "بعد {{count}} أيام", days_many: "بعد {{count}} يومًا", days_other: "بعد {{count}} يوم",
    fromPlan_zero: "لا تحفظ الخطة العناصر.", fromPlan_one: "تحفظ الخطة العناصر يومًا واحدًا.", fromPlan_two: "تحفظ الخطة العناصر يومين.", fromPlan_few: "تحفظ الخطة العناصر {{count}} أيام.", fromPlan_many: "تحفظ الخطة العناصر {{count}} يومًا.", fromPlan_other: "تحفظ الخطة العناصر {{count}} يوم.", fromOrganization_zero: "لا تحفظ مؤسستك العناصر.", fromOrganization_one: "تحفظ مؤسستك العناصر يومًا واحدًا.", fromOrganization_two: "تحفظ مؤسستك العناصر يومين.", fromOrganization_few: "تحفظ مؤسستك العناصر {{count}} أيام.", fromOrganization_many: "تحفظ مؤسستك العناصر {{count}} يومًا.", fromOrganization_other: "تحفظ مؤسستك العناصر {{count}} يوم.",
    fromUser_zero: "تُحذف عناصرك على الفور.", fromUser_one: "تُحذف عناصرك بعد يوم واحد.", fromUser_two: "تُحذف عناصرك بعد يومين.", fromUser_few: "تُحذف عناصرك بعد {{count}} أيام.", fromUser_many: "تُحذف عناصرك بعد {{count}} يومًا.", fromUser_other: "تُحذف عناصرك بعد {{count}} يوم.",
  },
};
