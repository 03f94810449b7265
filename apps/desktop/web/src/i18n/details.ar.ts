// النصوص العربية لتفاصيل العنصر والتنزيلات والروابط القصيرة وتصفية الوسوم
// ومدة سلة المهملات الخاصة. تُدمج في ar.ts؛ ولها مفاتيح details.en.ts نفسها.
export const detailsAr = {
  itemDetails: {
    title: "تفاصيل {{name}}", open: "التفاصيل", tags: "الوسوم", newTag: "وسم جديد", addTag: "إضافة وسم", removeTag: "إزالة الوسم {{name}}",
    versions: "الإصدارات", current: "الحالي", restoreVersion: "استعادة", more: "عرض المزيد",
    comments: "التعليقات", writeComment: "اكتب تعليقًا", send: "إرسال", edit: "تعديل", resolve: "حلّ", resolved: "محلول",
    mention: "اذكر شخصًا", formerMember: "عضو سابق", activity: "النشاط",
    problem: { empty: "اكتب شيئًا أولًا.", tooLong: "يتسع التعليق لـ2000 حرف على الأكثر.", tooManyLines: "يتسع التعليق لـ30 سطرًا على الأكثر." },
    actions: {
      created: "أُنشئ", edited: "عُدّل", moved: "نُقل", trashed: "نُقل إلى سلة المهملات", restored: "استُعيد", deleted: "حُذف",
      commented: "علّق", commentResolved: "حلّ تعليقًا", tagged: "أضاف وسمًا", untagged: "أزال وسمًا",
      versionRestored: "استعاد إصدارًا", other: "تغيّر",
    },
  },
  downloads: {
    download: "تنزيل", zip: "تنزيل كملف مضغوط", failed: "تعذّر تنزيل «{{name}}»: {{message}}",
    infected: "استُبعد {{count}} ملفًا من الملف المضغوط لأنها تحتوي على برمجيات خبيثة.", started: "بدأ تنزيل الملف المضغوط.",
  },
  itemLink: { copy: "نسخ الرابط", copied: "نُسخ الرابط.", copyFailed: "تعذّر نسخ الرابط." },
  tagFilter: { label: "التصفية حسب الوسم", any: "أضف وسمًا للتصفية", remove: "إزالة التصفية {{name}}", limit: "يمكنك التصفية بخمسة وسوم على الأكثر.",
  },
  trashPeriod: {
    title: "احذف عناصري أسرع", off: "إيقاف", days: "بعد {{days}} يومًا", saved: "حُفظ.",
    fromPlan: "تحفظ الخطة العناصر {{days}} يومًا.", fromOrganization: "تحفظ مؤسستك العناصر {{days}} يومًا.",
    fromUser: "تُحذف عناصرك بعد {{days}} يومًا.",
  },
};
